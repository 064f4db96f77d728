// The outside COM messaging server, as morv::MORVCom calls it: early-bound, by slot. The slots
// the client never calls keep their places so that the six it calls stay where the server has
// them. Its events arrive on a separate dispatch interface, through a connection point.
#pragma once

#include "Platform/Win32/Win32.h"

namespace morv {

// {DCCA2FF5-7B09-4D11-BA54-C9EE8F232A70}
inline constexpr IID IID_IMessagingServer = {0xDCCA2FF5, 0x7B09, 0x4D11,
                                             {0xBA, 0x54, 0xC9, 0xEE, 0x8F, 0x23, 0x2A, 0x70}};

// {A503FB0F-EC4D-4558-BEE4-0F6D9FAE91CB}: the events, each a call of IDispatch::Invoke.
inline constexpr IID IID_IMessagingEvents = {0xA503FB0F, 0xEC4D, 0x4558,
                                             {0xBE, 0xE4, 0x0F, 0x6D, 0x9F, 0xAE, 0x91, 0xCB}};

// The server's ProgID.
inline constexpr const wchar_t* kMessagingServerProgId = L"MORVClient.MORVConnect.2";

// The events' dispatch identifiers and what element N of the argument array carries.
enum MessagingEventId : DISPID {
    kStatusChangedEvent = 1,  // 0: the status, VT_I4
    kLocalMessageEvent = 2,   // 0, 1, 2: three texts, VT_BSTR
    kServerMessageEvent = 3,  // 0: one text, VT_BSTR
    kUserMessageEvent = 4,    // 0, 1: two texts, VT_BSTR
};

// Texts are zero-terminated UTF-16 (BSTRs), valid for the call only; the server copies what it
// keeps. A send stores non-zero in *accepted when it took the message.
struct IMessagingServer : public IUnknown {
    // slots 3 to 6: not called by the client.
    virtual HRESULT STDMETHODCALLTYPE Reserved3() = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved4() = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved5() = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved6() = 0;
    // slot 7: the three registration texts, once per connection.
    virtual HRESULT STDMETHODCALLTYPE Initialize(BSTR text1, BSTR text2, BSTR text3) = 0;
    // slots 8 and 9.
    virtual HRESULT STDMETHODCALLTYPE Start() = 0;
    virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
    // slots 10 and 11.
    virtual HRESULT STDMETHODCALLTYPE SendMsgByClient(BSTR a, BSTR b, LONG* accepted) = 0;
    virtual HRESULT STDMETHODCALLTYPE SendMsgByUser(BSTR a, BSTR b, LONG* accepted) = 0;
    // slot 12: not called by the client.
    virtual HRESULT STDMETHODCALLTYPE Reserved12() = 0;
    // slot 13.
    virtual HRESULT STDMETHODCALLTYPE SendNetMsgByUser(BSTR a, BSTR b, LONG* accepted) = 0;
};

}  // namespace morv
