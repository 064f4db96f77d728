#include "TrackingServerStandIn.h"

#include "StandIns/Common/InProcessServer.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace zelk::standins {
namespace {

struct Recorder {
    std::mutex mutex;
    std::vector<TrackingCall> calls;
    std::function<void(const TrackingCall&)> listener;
    std::atomic<HRESULT> result{S_OK};
    std::atomic<int> created{0};
    std::atomic<int> live{0};
    DWORD cookie = 0;
};

// Never destroyed: a client that is unloaded without Stop releases its server while the
// process ends, after this library's own statics would be gone.
Recorder& TheRecorder()
{
    static Recorder* recorder = new Recorder;
    return *recorder;
}

TrackingCall::Arg ArgOf(BSTR text)
{
    if (!text) return {std::wstring(), true};
    return {std::wstring(text, SysStringLen(text)), false};
}

class TrackingServerObject final : public ITrackingServer {
public:
    TrackingServerObject() : m_id(++TheRecorder().created) { ++TheRecorder().live; }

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
            --TheRecorder().live;
            delete this;
        }
        return refs;
    }

    HRESULT STDMETHODCALLTYPE Init(BSTR appName, BSTR appVersion) override
    {
        return Record(TrackingCall::Kind::Init, {ArgOf(appName), ArgOf(appVersion)});
    }
    HRESULT STDMETHODCALLTYPE LogEvent(BSTR actionName, BSTR payload) override
    {
        return Record(TrackingCall::Kind::LogEvent, {ArgOf(actionName), ArgOf(payload)});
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
        return Record(TrackingCall::Kind::ReportFault, {ArgOf(report)});
    }

private:
    ~TrackingServerObject() = default;

    HRESULT Record(TrackingCall::Kind kind, std::vector<TrackingCall::Arg> args)
    {
        Recorder& recorder = TheRecorder();
        TrackingCall call{kind, std::move(args), m_id};
        std::function<void(const TrackingCall&)> listener;
        {
            std::lock_guard<std::mutex> lock(recorder.mutex);
            recorder.calls.push_back(call);
            listener = recorder.listener;
        }
        if (listener) listener(call);
        return recorder.result.load();
    }

    std::atomic<ULONG> m_refs{1};
    const int m_id;
};

InProcessClassFactory<TrackingServerObject, AlwaysCreate> s_factory;

}  // namespace

const char* KindName(TrackingCall::Kind kind)
{
    switch (kind) {
    case TrackingCall::Kind::Init: return "Init";
    case TrackingCall::Kind::LogEvent: return "LogEvent";
    case TrackingCall::Kind::Uninit: return "Uninit";
    case TrackingCall::Kind::ReportFault: return "ReportFault";
    }
    return "?";
}

HRESULT TrackingServerStandIn::Register()
{
    return RegisterInProcessServer(CLSID_TrackingServerStandIn, &s_factory, kTrackingServerProgId,
                                   &TheRecorder().cookie);
}

void TrackingServerStandIn::Unregister() { UnregisterInProcessServer(kTrackingServerProgId, &TheRecorder().cookie); }

std::vector<TrackingCall> TrackingServerStandIn::Calls()
{
    Recorder& recorder = TheRecorder();
    std::lock_guard<std::mutex> lock(recorder.mutex);
    return recorder.calls;
}

void TrackingServerStandIn::ClearCalls()
{
    Recorder& recorder = TheRecorder();
    std::lock_guard<std::mutex> lock(recorder.mutex);
    recorder.calls.clear();
}

void TrackingServerStandIn::SetCallListener(std::function<void(const TrackingCall&)> listener)
{
    Recorder& recorder = TheRecorder();
    std::lock_guard<std::mutex> lock(recorder.mutex);
    recorder.listener = std::move(listener);
}

void TrackingServerStandIn::SetResult(HRESULT hr) { TheRecorder().result = hr; }

int TrackingServerStandIn::ObjectsCreated() { return TheRecorder().created; }

int TrackingServerStandIn::LiveObjects() { return TheRecorder().live; }

}  // namespace zelk::standins
