// A host of its own, built against the installed package only: it registers its product
// information and the tracking-server stand-in, logs one action and checks that the server
// received it.
#include <ZelkClient/ZelkClientUtil.h>

#include <ZelkClient/ProductInformation.h>
#include <ZelkClient/StandIns/TrackingServer/TrackingServerStandIn.h>

#include <iostream>
#include <string>
#include <vector>

namespace {

bool Contains(const std::wstring& text, const std::wstring& part) { return text.find(part) != std::wstring::npos; }

}  // namespace

int main()
{
    using zelk::ZelkClientUtil;
    using zelk::standins::TrackingCall;
    using zelk::standins::TrackingServerStandIn;

    // The stand-in registers its class in this thread's apartment, which Start then joins.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(TrackingServerStandIn::Register())) {
        std::cout << "consumer failed: the tracking-server stand-in did not register\n";
        return 1;
    }

    static zelk::ProductInformation product;
    product.applicationName = L"Consumer";
    product.applicationVersion = L"1.0";
    product.pidCode = L"P-1";
    product.actionTableFileName = L"ConsumerActionTable.json";
    ZelkClientUtil::RegisterProductInfo(&product);
    ZelkClientUtil::SetUserAccount(L"consumer");
    ZelkClientUtil::Start();
    const bool logged = ZelkClientUtil::LogAction(L"Open", L"File");
    ZelkClientUtil::Stop();  // sends "Open"
    ZelkClientUtil::RegisterProductInfo(nullptr);

    bool received = false;
    for (const TrackingCall& call : TrackingServerStandIn::Calls()) {
        received = received ||
                   (call.kind == TrackingCall::Kind::LogEvent && call.args.size() == 2 && call.args[0].text == L"Open" &&
                    Contains(call.args[1].text, L"\"fncode\":1001") &&
                    Contains(call.args[1].text, L"\"account\":\"consumer\""));
    }
    TrackingServerStandIn::Unregister();
    CoUninitialize();

    const bool ok = logged && received;
    std::cout << (ok ? "consumer ok: \"Open\" reached the tracking server" : "consumer failed") << "\n";
    return ok ? 0 : 1;
}
