// The tracking server's COM object, shared by the stand-in and the recording servers: it hands
// every call the library makes to Sink, which decides what receiving it means (keeping it,
// writing a record) and what the call returns; a Sink that fails a call may say why with
// SetFailureDescription, which the caller reads as the call's error information.
// Sink provides
//   struct ObjectState;     // what one object keeps for itself, made with the object
//   static int Created();   // a new object; its id
//   static void Destroyed();
//   static HRESULT Record(TrackingServerCall call, std::initializer_list<BSTR> texts, int objectId,
//                         ObjectState& state);
#pragma once

#include "Platform/Win32/Win32.h"
#include "Platform/Win32/ComBoundary.h"
#include "Platform/Win32/ComObject.h"

#include "ITrackingServer.h"

#include <initializer_list>
#include <string>

namespace zelk::standins {

// The operations a tracking server receives from the library, and their names in that order.
enum class TrackingServerCall { Init, LogEvent, Uninit, ReportFault };
inline constexpr const char* kTrackingCallNames[] = {"Init", "LogEvent", "Uninit", "ReportFault"};

// Says why the call now failing on this thread failed: error information that the caller takes
// with GetErrorInfo once the call returns. Best effort: where it cannot be set, the HRESULT
// speaks alone.
inline void SetFailureDescription(const std::wstring& description) noexcept
{
    ComPtr<ICreateErrorInfo> create;
    if (FAILED(CreateErrorInfo(create.Put())) || !create) return;
    if (FAILED(create->SetDescription(const_cast<LPOLESTR>(description.c_str())))) return;
    ComPtr<IErrorInfo> info;
    if (FAILED(create.QueryTo(IID_IErrorInfo, &info))) return;
    (void)SetErrorInfo(0, info.Get());
}

template <class Sink>
class TrackingServerObject final : public ComObject<ComInterface<ITrackingServer, IID_ITrackingServer>,
                                                    ComInterface<ISupportErrorInfo, IID_ISupportErrorInfo>> {
public:
    TrackingServerObject() : m_id(Sink::Created()) {}

    // Every failed call of the tracking interface may carry error information.
    HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) override
    {
        return IsEqualIID(riid, IID_ITrackingServer) ? S_OK : S_FALSE;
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
    ~TrackingServerObject() override { Sink::Destroyed(); }

    // Every method of the server: a failed copy or a listener's exception ends here.
    HRESULT Record(TrackingServerCall call, std::initializer_list<BSTR> texts)
    {
        // What an earlier call left must not pass for this one's reason.
        (void)SetErrorInfo(0, nullptr);
        return ComBoundary([&] { return Sink::Record(call, texts, m_id, m_state); });
    }

    const int m_id;
    typename Sink::ObjectState m_state;
};

}  // namespace zelk::standins
