// The outside COM tracking server, as the library calls it: early-bound, by slot.
// The operations the library never calls keep their places so that the four it calls stay in
// slots 3, 4, 13 and 15.
#pragma once

#include "Platform/Win32/Win32.h"

namespace zelk {

// {FF2B9460-7D34-423D-969C-79881C4384A1}
inline constexpr IID IID_ITrackingServer = {0xFF2B9460, 0x7D34, 0x423D,
                                            {0x96, 0x9C, 0x79, 0x88, 0x1C, 0x43, 0x84, 0xA1}};

// The server's ProgID.
inline constexpr const wchar_t* kTrackingServerProgId = L"ZELK.ZELKClient.2";

struct ITrackingServer : public IUnknown {
    // slot 3: once per server object, right after creation.
    virtual HRESULT STDMETHODCALLTYPE Init(BSTR appName, BSTR appVersion) = 0;
    // slot 4: one event; the action name as stored, then the one-line JSON payload.
    virtual HRESULT STDMETHODCALLTYPE LogEvent(BSTR actionName, BSTR payload) = 0;
    // slots 5 to 12: not called by the library.
    virtual HRESULT STDMETHODCALLTYPE Reserved5() = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved6() = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved7() = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved8() = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved9() = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved10() = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved11() = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved12() = 0;
    // slot 13: right before the final release.
    virtual HRESULT STDMETHODCALLTYPE Uninit() = 0;
    // slot 14: not called by the library.
    virtual HRESULT STDMETHODCALLTYPE Reserved14() = 0;
    // slot 15: the crash-information record.
    virtual HRESULT STDMETHODCALLTYPE ReportFault(BSTR report) = 0;
};

}  // namespace zelk
