// The tracking server's COM object, shared by the stand-in and the recording servers: it counts
// its references and hands every call the library makes to Sink, which decides what receiving
// it means (keeping it, writing a record) and what the call returns. Sink provides
//   static int Created();   // a new object; its id
//   static void Destroyed();
//   static HRESULT Record(TrackingServerCall call, std::initializer_list<BSTR> texts, int objectId);
#pragma once

#include "Platform/Win32/Win32.h"
#include "Platform/Win32/ComBoundary.h"

#include "ITrackingServer.h"

#include <atomic>
#include <initializer_list>

namespace zelk::standins {

// The operations a tracking server receives from the library, and their names in that order.
enum class TrackingServerCall { Init, LogEvent, Uninit, ReportFault };
inline constexpr const char* kTrackingCallNames[] = {"Init", "LogEvent", "Uninit", "ReportFault"};

template <class Sink>
class TrackingServerObject final : public ITrackingServer {
public:
    TrackingServerObject() : m_id(Sink::Created()) {}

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
        return Record(TrackingServerCall::Init, {appName, appVersion});
    }
    HRESULT STDMETHODCALLTYPE LogEvent(BSTR actionName, BSTR payload) override
    {
        return Record(TrackingServerCall::LogEvent, {actionName, payload});
    }
    HRESULT STDMETHODCALLTYPE Reserved5() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved6() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved7() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved8() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved9() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved10() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved11() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved12() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Uninit() override { return Record(TrackingServerCall::Uninit, {}); }
    HRESULT STDMETHODCALLTYPE Reserved14() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ReportFault(BSTR report) override
    {
        return Record(TrackingServerCall::ReportFault, {report});
    }

private:
    ~TrackingServerObject() { Sink::Destroyed(); }

    // Every method of the server: a failed copy or a listener's exception ends here.
    HRESULT Record(TrackingServerCall call, std::initializer_list<BSTR> texts)
    {
        return ComBoundary([&] { return Sink::Record(call, texts, m_id); });
    }

    std::atomic<ULONG> m_refs{1};
    const int m_id;
};

}  // namespace zelk::standins
