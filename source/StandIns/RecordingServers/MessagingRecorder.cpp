// The recording messaging server: every call it receives, its connection point's included,
// becomes one record of its output file; every send is accepted.
#include "Recorders.h"
#include "RecordingServer.h"

#include "IMessagingServer.h"
#include "StandIns/Common/CallRecorder.h"
#include "StandIns/Common/EventsConnectionPoint.h"
#include "StandIns/Common/ServerRecord.h"
#include "Platform/Win32/ComBoundary.h"
#include "Platform/Win32/ComObject.h"
#include "Platform/Win32/ComPtr.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace zelk::recorders {
namespace {

using morv::IID_IMessagingEvents;
using morv::IMessagingServer;
using standins::ArgOf;
using standins::RecordedArg;

// Returns the outcome of writing the record, which most callers pass on to their client. Without
// an output path that is S_OK, so the server then works as usual and leaves no trace.
HRESULT Record(const char* call, const std::vector<RecordedArg>& texts, const std::vector<long long>& numbers = {})
{
    return AppendRecord(standins::ServerRecordLine("messaging", call, texts, numbers));
}

class MessagingRecorder;

// Records every connection and keeps it.
class EventsPoint final : public standins::EventsConnectionPoint<MessagingRecorder> {
public:
    using EventsConnectionPoint::EventsConnectionPoint;

    HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) override
    {
        return ComBoundary([&] {
            if (!sink || !cookie) return E_POINTER;
            *cookie = 0;
            ComPtr<IDispatch> events;
            if (FAILED(sink->QueryInterface(IID_IMessagingEvents, events.PutVoid())) || !events) {
                (void)events.Detach();
                (void)Record("Advise", {}, {0});
                return CONNECT_E_CANNOTCONNECT;
            }
            DWORD given = 0;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                given = m_nextCookie++;
                m_sinks.emplace_back(given, std::move(events));
            }
            const HRESULT recorded = Record("Advise", {}, {static_cast<long long>(given)});
            if (FAILED(recorded)) {
                // A failed Advise holds no sink: the connection goes before the failure is returned.
                (void)Disconnect(given);
                return recorded;
            }
            *cookie = given;
            return recorded;
        });
    }
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override
    {
        return ComBoundary([&] {
            const bool found = Disconnect(cookie);
            const HRESULT recorded = Record("Unadvise", {}, {static_cast<long long>(cookie)});
            return found ? recorded : CONNECT_E_NOCONNECTION;
        });
    }

#ifdef ZELK_RECORDER_TEST_BUILD
    // Invokes every subscriber with args as the argument array, element 0 its first parameter.
    void Fire(DISPID id, std::vector<VARIANT> args)
    {
        std::vector<ComPtr<IDispatch>> sinks;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (const auto& entry : m_sinks) sinks.push_back(entry.second);
        }
        DISPPARAMS params{args.empty() ? nullptr : args.data(), nullptr, static_cast<UINT>(args.size()), 0};
        for (const auto& sink : sinks) {
            UINT argError = 0;
            (void)sink->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr, &argError);
        }
    }
#endif

    // Drops the connection of cookie, its sink released with the mutex unlocked; whether there was one.
    bool Disconnect(DWORD cookie)
    {
        ComPtr<IDispatch> dropped;
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = std::find_if(m_sinks.begin(), m_sinks.end(),
                                     [cookie](const auto& entry) { return entry.first == cookie; });
        if (it == m_sinks.end()) return false;
        dropped = std::move(it->second);
        m_sinks.erase(it);
        return true;
    }

    std::mutex m_mutex;
    std::vector<std::pair<DWORD, ComPtr<IDispatch>>> m_sinks;
    DWORD m_nextCookie = 1;
};

class MessagingRecorder final
    : public ComObject<ComInterface<IMessagingServer, morv::IID_IMessagingServer>,
                       ComInterface<IConnectionPointContainer, IID_IConnectionPointContainer>> {
public:
    MessagingRecorder() : m_point(*this) { LockModule(); }

    HRESULT STDMETHODCALLTYPE Reserved3() override { return Reserved(3); }
    HRESULT STDMETHODCALLTYPE Reserved4() override { return Reserved(4); }
    HRESULT STDMETHODCALLTYPE Reserved5() override { return Reserved(5); }
    HRESULT STDMETHODCALLTYPE Reserved6() override { return Reserved(6); }
    HRESULT STDMETHODCALLTYPE Initialize(BSTR text1, BSTR text2, BSTR text3) override
    {
        return ComBoundary([&] { return Record("Initialize", {ArgOf(text1), ArgOf(text2), ArgOf(text3)}); });
    }
    HRESULT STDMETHODCALLTYPE Start() override
    {
        // The call is recorded before the event goes out, so its line precedes those of calls a
        // subscriber makes in response. The event is fired even when the record failed; the client
        // still gets that failure.
        return ComBoundary([&] {
            const HRESULT hr = Record("Start", {});
            FireStatus(1);
            return hr;
        });
    }
    HRESULT STDMETHODCALLTYPE Stop() override
    {
        return ComBoundary([&] {
            const HRESULT hr = Record("Stop", {});
            FireStatus(0);
            return hr;
        });
    }
    HRESULT STDMETHODCALLTYPE SendMsgByClient(BSTR a, BSTR b, LONG* accepted) override
    {
        return Send("SendMsgByClient", a, b, accepted);
    }
    HRESULT STDMETHODCALLTYPE SendMsgByUser(BSTR a, BSTR b, LONG* accepted) override
    {
        return Send("SendMsgByUser", a, b, accepted);
    }
    HRESULT STDMETHODCALLTYPE Reserved12() override { return Reserved(12); }
    HRESULT STDMETHODCALLTYPE SendNetMsgByUser(BSTR a, BSTR b, LONG* accepted) override
    {
        return Send("SendNetMsgByUser", a, b, accepted);
    }

    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override
    {
        if (ppEnum) *ppEnum = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override
    {
        if (!ppCP) return E_POINTER;
        *ppCP = nullptr;
        return ComBoundary([&] {
            const HRESULT recorded = Record("FindConnectionPoint", {});
            if (!IsEqualIID(riid, IID_IMessagingEvents)) return CONNECT_E_NOCONNECTION;
            // A failure hands out no point: its caller would hold a reference it never releases.
            if (FAILED(recorded)) return recorded;
            *ppCP = &m_point;
            m_point.AddRef();
            return recorded;
        });
    }

    EventsPoint m_point;

private:
    ~MessagingRecorder() override { UnlockModule(); }

    // The slot number is the record's only content: Reserved12 writes 12. The client gets
    // E_NOTIMPL even if the record could not be written.
    HRESULT Reserved(int slot)
    {
        return ComBoundary([&] {
            (void)Record("Reserved", {}, {slot});
            return E_NOTIMPL;
        });
    }

    // Shared by the three sends, which differ only in the name they pass; that name goes into the
    // record and selects the echoed event. A null flag pointer is refused before recording. The
    // flag is set before the echo, so it is already 1 when a subscriber runs.
    HRESULT Send(const char* call, BSTR a, BSTR b, LONG* accepted)
    {
        return ComBoundary([&] {
            if (!accepted) return E_POINTER;
            const HRESULT hr = Record(call, {ArgOf(a), ArgOf(b)});
            *accepted = 1;
            FireEcho(call, a, b);
            return hr;
        });
    }

#ifdef ZELK_RECORDER_TEST_BUILD
    // The test build answers as a service would: Start and Stop change the status (1, 0), and
    // each send comes back as an event: by client as a local message (a, b, the call's name), by
    // user as a user message (a, b), over the net as a server message (a).
    static VARIANT Text(const wchar_t* text, UINT length)
    {
        VARIANT value;
        VariantInit(&value);
        value.vt = VT_BSTR;
        value.bstrVal = SysAllocStringLen(text, length);
        return value;
    }
    // Takes the length from the BSTR, so embedded NULs survive the copy. A null BSTR counts as
    // length 0 and becomes an empty string.
    static VARIANT Text(BSTR text) { return Text(text, text ? SysStringLen(text) : 0); }
    void FireStatus(LONG status)
    {
        VARIANT value;
        VariantInit(&value);
        value.vt = VT_I4;
        value.lVal = status;
        m_point.Fire(morv::kStatusChangedEvent, {value});
    }
    void FireEcho(const char* call, BSTR a, BSTR b)
    {
        const std::string name(call);
        std::vector<VARIANT> args;
        DISPID id = 0;
        if (name == "SendMsgByClient") {
            const std::wstring wide(name.begin(), name.end());
            args = {Text(a), Text(b), Text(wide.c_str(), static_cast<UINT>(wide.size()))};
            id = morv::kLocalMessageEvent;
        } else if (name == "SendMsgByUser") {
            args = {Text(a), Text(b)};
            id = morv::kUserMessageEvent;
        } else {
            args = {Text(a)};
            id = morv::kServerMessageEvent;
        }
        m_point.Fire(id, args);
        // Fire received a copy of the array, but the copied VARIANTs point to the same BSTRs. They
        // are owned here and freed once, after the last subscriber has returned.
        for (VARIANT& arg : args) VariantClear(&arg);
    }
#else
    // Outside the test build no event is fired; the calls above stay the same in both builds.
    void FireStatus(LONG) {}
    void FireEcho(const char*, BSTR, BSTR) {}
#endif
};

ModuleFactory<MessagingRecorder> s_factory;

}  // namespace

IClassFactory* MessagingRecorderFactory() { return &s_factory; }

}  // namespace zelk::recorders
