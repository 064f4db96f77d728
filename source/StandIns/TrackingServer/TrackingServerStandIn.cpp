#include "TrackingServerStandIn.h"

#include "TrackingServerRecorder.h"

#include "StandIns/Common/CallRecorder.h"
#include "StandIns/Common/InProcessServer.h"
#include "Platform/Win32/ComBoundary.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <type_traits>
#include <utility>

namespace zelk::standins {
namespace {

struct Recorder {
    CallRecorder<TrackingCall> calls;
    std::atomic<HRESULT> result{S_OK};
    std::atomic<HRESULT> createResult{S_OK};
    std::atomic<int> created{0};
    std::atomic<int> live{0};
    DWORD cookie = 0;
};

class TrackingServerObject final : public ITrackingServer {
public:
    TrackingServerObject() : m_id(++TheRecorder<Recorder>().created) { ++TheRecorder<Recorder>().live; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ITrackingServer)) {
            *ppv = static_cast<ITrackingServer*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG refs = --m_refs;
        if (refs == 0) {
            --TheRecorder<Recorder>().live;
            delete this;
        }
        return refs;
    }

    HRESULT STDMETHODCALLTYPE Init(BSTR appName, BSTR appVersion) override
    {
        return Record(TrackingCall::Kind::Init, {appName, appVersion});
    }
    HRESULT STDMETHODCALLTYPE LogEvent(BSTR actionName, BSTR payload) override
    {
        return Record(TrackingCall::Kind::LogEvent, {actionName, payload});
    }
    HRESULT STDMETHODCALLTYPE Reserved5() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved6() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved7() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved8() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved9() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved10() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved11() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved12() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Uninit() override { return Record(TrackingCall::Kind::Uninit, {}); }
    HRESULT STDMETHODCALLTYPE Reserved14() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ReportFault(BSTR report) override
    {
        return Record(TrackingCall::Kind::ReportFault, {report});
    }

private:
    ~TrackingServerObject() = default;

    // Every method of the server: a failed copy or a listener's exception ends here.
    HRESULT Record(TrackingCall::Kind kind, std::initializer_list<BSTR> texts)
    {
        return ComBoundary([&] {
            Recorder& recorder = TheRecorder<Recorder>();
            TrackingCall call{kind, {}, m_id};
            for (const BSTR text : texts) call.args.push_back(ArgOf(text));
            recorder.calls.Record(call);
            return recorder.result.load();
        });
    }

    std::atomic<ULONG> m_refs{1};
    const int m_id;
};

HRESULT CreateResult() { return TheRecorder<Recorder>().createResult.load(); }

InProcessClassFactory<TrackingServerObject, CreateResult> s_factory;

void AppendQuoted(std::string& out, const TrackingCall::Arg& arg)
{
    if (arg.isNull) {
        out += "null";
        return;
    }
    out += '"';
    for (const wchar_t unit : arg.text) {
        const auto value = static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<wchar_t>>(unit));
        if (value == '"' || value == '\\') {
            out += '\\';
            out += static_cast<char>(value);
        } else if (value >= 0x20 && value < 0x7F) {
            out += static_cast<char>(value);
        } else {
            char escaped[16];
            std::snprintf(escaped, sizeof escaped, value > 0xFFFF ? "\\U%08X" : "\\u%04X", static_cast<unsigned>(value));
            out += escaped;
        }
    }
    out += '"';
}

}  // namespace

const char* KindName(TrackingCall::Kind kind)
{
    static const char* const names[] = {"Init", "LogEvent", "Uninit", "ReportFault"};
    return KindNameIn(kind, names);
}

HRESULT TrackingServerStandIn::Register()
{
    return RegisterInProcessServer(CLSID_TrackingServerStandIn, &s_factory, kTrackingServerProgId,
                                   &TheRecorder<Recorder>().cookie);
}

void TrackingServerStandIn::Unregister() { UnregisterInProcessServer(kTrackingServerProgId, &TheRecorder<Recorder>().cookie); }

std::vector<TrackingCall> TrackingServerStandIn::Calls() { return TheRecorder<Recorder>().calls.Calls(); }

void TrackingServerStandIn::ClearCalls() { TheRecorder<Recorder>().calls.Clear(); }

std::string TrackingServerStandIn::Transcript()
{
    std::string out;
    for (const TrackingCall& call : Calls()) {
        out += std::to_string(call.objectId) + " " + KindName(call.kind) + "(";
        for (size_t i = 0; i < call.args.size(); ++i) {
            if (i) out += ", ";
            AppendQuoted(out, call.args[i]);
        }
        out += ")\n";
    }
    return out;
}

void TrackingServerStandIn::SetCallListener(std::function<void(const TrackingCall&)> listener)
{
    TheRecorder<Recorder>().calls.SetListener(std::move(listener));
}

void TrackingServerStandIn::SetResult(HRESULT hr) { TheRecorder<Recorder>().result = hr; }

void TrackingServerStandIn::SetCreateResult(HRESULT hr) { TheRecorder<Recorder>().createResult = hr; }

int TrackingServerStandIn::ObjectsCreated() { return TheRecorder<Recorder>().created; }

int TrackingServerStandIn::LiveObjects() { return TheRecorder<Recorder>().live; }

}  // namespace zelk::standins

extern "C" {

long ZelkTrackingRecorder_Register(void)
{
    using zelk::standins::TrackingServerStandIn;
    // S_FALSE (already entered) still needs its CoUninitialize in Unregister.
    const HRESULT entered = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(entered)) return entered;
    const HRESULT registered = TrackingServerStandIn::Register();
    if (FAILED(registered)) {
        CoUninitialize();
        return registered;
    }
    TrackingServerStandIn::ClearCalls();
    return 0;
}

void ZelkTrackingRecorder_Unregister(void)
{
    zelk::standins::TrackingServerStandIn::Unregister();
    CoUninitialize();
}

size_t ZelkTrackingRecorder_Transcript(char* buffer, size_t capacity)
{
    const std::string transcript = zelk::standins::TrackingServerStandIn::Transcript();
    if (buffer && capacity > transcript.size()) std::memcpy(buffer, transcript.c_str(), transcript.size() + 1);
    return transcript.size() + 1;
}

}  // extern "C"
