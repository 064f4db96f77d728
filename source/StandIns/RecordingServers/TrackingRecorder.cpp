// The recording tracking server: every call it receives becomes one record of its output file.
#include "Recorders.h"
#include "RecordingServer.h"

#include "ITrackingServer.h"
#include "StandIns/Common/CallRecorder.h"
#include "StandIns/Common/ServerRecord.h"
#include "Platform/Win32/ComBoundary.h"

#include <atomic>
#include <initializer_list>

namespace zelk::recorders {
namespace {

using standins::ArgOf;
using standins::RecordedArg;

class TrackingRecorder final : public ITrackingServer {
public:
    TrackingRecorder() { LockModule(); }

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
        if (refs == 0) delete this;
        return refs;
    }

    HRESULT STDMETHODCALLTYPE Init(BSTR appName, BSTR appVersion) override
    {
        return Record("Init", {appName, appVersion});
    }
    HRESULT STDMETHODCALLTYPE LogEvent(BSTR actionName, BSTR payload) override
    {
#ifdef ZELK_RECORDER_TEST_BUILD
        // The test build's call that never returns, so that a test can kill the server inside it.
        if (actionName && std::wstring(actionName) == L"Stall") {
            (void)Record("LogEvent", {actionName, payload});
            Sleep(INFINITE);
        }
#endif
        return Record("LogEvent", {actionName, payload});
    }
    HRESULT STDMETHODCALLTYPE Reserved5() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved6() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved7() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved8() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved9() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved10() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved11() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved12() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Uninit() override { return Record("Uninit", {}); }
    HRESULT STDMETHODCALLTYPE Reserved14() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ReportFault(BSTR report) override { return Record("ReportFault", {report}); }

private:
    ~TrackingRecorder() { UnlockModule(); }

    static HRESULT Record(const char* call, std::initializer_list<BSTR> texts)
    {
        return ComBoundary([&] {
            std::vector<RecordedArg> args;
            for (const BSTR text : texts) args.push_back(ArgOf(text));
            return AppendRecord(standins::ServerRecordLine("tracking", call, args));
        });
    }

    std::atomic<ULONG> m_refs{1};
};

ClassFactory<TrackingRecorder> s_factory;

}  // namespace

IClassFactory* TrackingRecorderFactory() { return &s_factory; }

}  // namespace zelk::recorders
