#include "Platform/Win32/Win32.h"

#include "MORVCom.h"

#include "Platform/Win32/StandardOutput.h"
#include "TextConversion.h"

#include <new>

namespace morv {
namespace {

void ReportCreationFailure(HRESULT hr)
{
    // Signed decimal on purpose: failure codes print negative.
    zelk::platform::WriteNarrowLine("Failed to create server instance. HR = " + std::to_string(hr));
}

// The three sends differ only in the server slot they call. The call's HRESULT is ignored on
// purpose: the flag alone says whether the server took the message.
template <class Operation>
bool Send(const zelk::ComPtr<IMessagingServer>& server, const std::string& a, const std::string& b,
          Operation operation)
{
    if (!server) return false;
    const zelk::UniqueBstr wideA = BstrFromUtf8(a);
    const zelk::UniqueBstr wideB = BstrFromUtf8(b);
    // A text that could not be allocated would reach the server as a null: the message never
    // leaves, so it must not be reported sent.
    if (!wideA || !wideB) return false;
    LONG accepted = 0;
    (void)operation(server.Get(), wideA.Get(), wideB.Get(), &accepted);
    return accepted != 0;
}

}  // namespace

MORVCom::MORVCom(const std::string& text1, const std::string& text2, const std::string& text3)
    : m_text1(text1), m_text3(text3), m_text2(text2)
{
    InitCom();
}

MORVCom::MORVCom(const MORVCom& other)
    : CSink(other),
      m_text1(other.m_text1),
      m_text3(other.m_text3),
      m_text2(other.m_text2),
      m_cookie(other.m_cookie),
      m_pServer(other.m_pServer),
      m_pConnectionPoint(other.m_pConnectionPoint)
{
}

MORVCom::~MORVCom()
{
    ReleaseCom();
}

MORVCom& MORVCom::operator=(const MORVCom& other)
{
    if (this == &other) return *this;
    // The server must not go on calling this object once it has become someone else's copy.
    // A copy of this object holds this very subscription, though: taking it back keeps it.
    const bool sameSubscription = m_pConnectionPoint == other.m_pConnectionPoint && m_cookie == other.m_cookie;
    if (!sameSubscription) EndSubscription();
    CSink::operator=(other);
    m_text1 = other.m_text1;
    m_text3 = other.m_text3;
    m_text2 = other.m_text2;
    m_cookie = other.m_cookie;
    if (m_pServer != other.m_pServer) m_pServer = other.m_pServer;
    if (m_pConnectionPoint != other.m_pConnectionPoint) m_pConnectionPoint = other.m_pConnectionPoint;
    return *this;
}

void MORVCom::InitCom()
{
    // S_FALSE, COM already initialised on this thread, is success. The initialisation stays
    // in place for the thread's life: nothing here balances it.
    HRESULT hr = CoInitialize(nullptr);
    if (FAILED(hr)) {
        zelk::platform::WriteNarrowLine("Unable to initialize COM");
        return;
    }

    CLSID clsid{};
    hr = CLSIDFromProgID(kMessagingServerProgId, &clsid);
    if (FAILED(hr)) {
        ReportCreationFailure(hr);
        return;
    }
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IMessagingServer, m_pServer.PutVoid());
    if (FAILED(hr) || !m_pServer) {
        // A failed call leaves its out pointer null; anything else there is not ours to release.
        (void)m_pServer.Detach();
        ReportCreationFailure(FAILED(hr) ? hr : E_NOINTERFACE);
        return;
    }

    zelk::ComPtr<IConnectionPointContainer> container;
    if (FAILED(m_pServer.QueryTo(IID_IConnectionPointContainer, &container)) || !container) {
        (void)container.Detach();
        zelk::platform::WriteNarrowLine("connection point not supported.");
        return;
    }

    // No connection point for the events is handled as a refused Advise: the texts are still
    // registered, but no events arrive.
    hr = container->FindConnectionPoint(IID_IMessagingEvents, m_pConnectionPoint.Put());
    if (FAILED(hr) || !m_pConnectionPoint) {
        (void)m_pConnectionPoint.Detach();
        zelk::platform::WriteNarrowLine("connect point failed.");
    } else if (FAILED(m_pConnectionPoint->Advise(static_cast<IDispatch*>(this), &m_cookie))) {
        zelk::platform::WriteNarrowLine("connect point failed.");
    } else {
        m_subscribed = true;
    }

    const zelk::UniqueBstr text1 = BstrFromUtf8(m_text1);
    const zelk::UniqueBstr text2 = BstrFromUtf8(m_text2);
    const zelk::UniqueBstr text3 = BstrFromUtf8(m_text3);
    // A null in place of a text would register something the host never gave; an object left
    // unregistered would look connected. Construction fails as for any allocation.
    if (!text1 || !text2 || !text3) {
        ReleaseCom();
        throw std::bad_alloc();
    }
    (void)m_pServer->Initialize(text1.Get(), text2.Get(), text3.Get());
}

void MORVCom::EndSubscription()
{
    // Unadvise's result is ignored: there is nothing left to do when the server refuses it.
    if (m_subscribed && m_pConnectionPoint) (void)m_pConnectionPoint->Unadvise(m_cookie);
    m_subscribed = false;
}

void MORVCom::ReleaseCom()
{
    if (m_pConnectionPoint) {
        EndSubscription();
        m_pConnectionPoint.Reset();
    }
    m_pServer.Reset();
}

void MORVCom::Start()
{
    if (m_pServer) (void)m_pServer->Start();
}

void MORVCom::Stop()
{
    if (!m_pServer) return;
    (void)m_pServer->Stop();
    ReleaseCom();
}

bool MORVCom::SendMsgByClient(const std::string& a, const std::string& b)
{
    return Send(m_pServer, a, b, [](IMessagingServer* server, BSTR x, BSTR y, LONG* accepted) {
        return server->SendMsgByClient(x, y, accepted);
    });
}

bool MORVCom::SendMsgByUser(const std::string& a, const std::string& b)
{
    return Send(m_pServer, a, b, [](IMessagingServer* server, BSTR x, BSTR y, LONG* accepted) {
        return server->SendMsgByUser(x, y, accepted);
    });
}

bool MORVCom::SendNetMsgByUser(const std::string& a, const std::string& b)
{
    return Send(m_pServer, a, b, [](IMessagingServer* server, BSTR x, BSTR y, LONG* accepted) {
        return server->SendNetMsgByUser(x, y, accepted);
    });
}

void MORVCom::OnRecvServerMsg(const std::string&) {}

void MORVCom::OnRecvUserMsg(const std::string&, const std::string&) {}

void MORVCom::OnRecvLocalMsg(const std::string&, const std::string&, const std::string&) {}

void MORVCom::StatusChanged(int) {}

}  // namespace morv
