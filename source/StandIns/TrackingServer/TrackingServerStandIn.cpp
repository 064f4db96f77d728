#include "TrackingServerStandIn.h"

#include "TrackingServerStandInC.h"

#include "StandIns/Common/CallLog.h"
#include "ServerObjects/InProcessServer.h"
#include "ServerObjects/TrackingServerObject.h"
#include "Platform/Win32/ComBoundary.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>

namespace zelk::standins {
namespace {

struct StandInState {
    CallLog<TrackingCall> calls;
    std::atomic<HRESULT> result{S_OK};
    // Read by the calls' threads, set by the test's.
    std::mutex descriptionLock;
    std::wstring resultDescription;
    std::atomic<HRESULT> createResult{S_OK};
    // Object ids come from created, so it only rises and ClearCalls leaves it alone: after two
    // objects and a clear, the next object is number 3.
    std::atomic<int> created{0};
    std::atomic<int> live{0};
    // Filled in by Register and given back by Unregister, which needs it to revoke the class
    // object.
    DWORD cookie = 0;
};

// What the stand-in's objects do with a call: keep it, and answer as the tests set.
struct StandInSink {
    struct ObjectState {};
    static int Created()
    {
        ++TheState<StandInState>().live;
        return ++TheState<StandInState>().created;
    }
    static void Destroyed() { --TheState<StandInState>().live; }
    // A copy or a listener that raises is counted (FailedCalls) before the object's COM
    // boundary turns it into an HRESULT.
    static HRESULT Record(TrackingServerCall call, std::initializer_list<BSTR> texts, int objectId, ObjectState&)
    {
        StandInState& state = TheState<StandInState>();
        return state.calls.Counted([&] {
            const TrackingCall recorded{static_cast<TrackingCall::Kind>(call), ArgsOf(texts), objectId};
            state.calls.Record(recorded);
            const HRESULT result = state.result.load();
            if (FAILED(result)) {
                std::wstring description;
                {
                    const std::lock_guard<std::mutex> lock(state.descriptionLock);
                    description = state.resultDescription;
                }
                if (!description.empty()) SetFailureDescription(description);
            }
            return result;
        });
    }
};
static_assert(static_cast<int>(TrackingCall::Kind::ReportFault) == static_cast<int>(TrackingServerCall::ReportFault) &&
                  static_cast<int>(TrackingCall::Kind::Uninit) == static_cast<int>(TrackingServerCall::Uninit) &&
                  static_cast<int>(TrackingCall::Kind::LogEvent) == static_cast<int>(TrackingServerCall::LogEvent),
              "a recorded call's kind is the call it was");

HRESULT CreateResult() { return TheState<StandInState>().createResult.load(); }

InProcessClassFactory<TrackingServerObject<StandInSink>, CreateResult> s_factory;

void AppendQuoted(std::string& out, const TrackingCall::Arg& arg)
{
    // Written without quotes, so a null BSTR differs from the text null, which comes out as "null"
    // in quotes.
    if (arg.isNull) {
        out += "null";
        return;
    }
    out += '"';
    for (const wchar_t unit : arg.text) {
        // Goes through the unsigned type because a signed wchar_t would extend its sign: a 16-bit
        // 0xFFFD would become 0xFFFFFFFD and take the long form.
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

const char* KindName(TrackingCall::Kind kind) { return KindNameIn(kind, kTrackingCallNames); }

HRESULT TrackingServerStandIn::Register()
{
    return RegisterInProcessServer(CLSID_TrackingServerStandIn, &s_factory, kTrackingServerProgId,
                                   &TheState<StandInState>().cookie);
}

void TrackingServerStandIn::Unregister() { UnregisterInProcessServer(CLSID_TrackingServerStandIn, kTrackingServerProgId, &TheState<StandInState>().cookie); }

std::vector<TrackingCall> TrackingServerStandIn::Calls() { return TheState<StandInState>().calls.Calls(); }

void TrackingServerStandIn::ClearCalls() { TheState<StandInState>().calls.Clear(); }

std::string TrackingServerStandIn::Transcript()
{
    std::string out;
    // Calls returns a vector of its own, so calls arriving during the loop do not disturb it.
    // Object 2 called with the text a and a null gives 2, the kind's name and ("a", null).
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
    TheState<StandInState>().calls.SetListener(std::move(listener));
}

void TrackingServerStandIn::SetResult(HRESULT hr, const std::wstring& description)
{
    StandInState& state = TheState<StandInState>();
    {
        const std::lock_guard<std::mutex> lock(state.descriptionLock);
        state.resultDescription = description;
    }
    state.result = hr;
}

void TrackingServerStandIn::SetCreateResult(HRESULT hr) { TheState<StandInState>().createResult = hr; }

int TrackingServerStandIn::ObjectsCreated() { return TheState<StandInState>().created; }

int TrackingServerStandIn::LiveObjects() { return TheState<StandInState>().live; }

long TrackingServerStandIn::FailedCalls() { return TheState<StandInState>().calls.Failures(); }

}  // namespace zelk::standins

extern "C" {

// No exception may leave these for a C caller.
long ZelkTrackingStandIn_Register(void)
{
    using zelk::standins::TrackingServerStandIn;
    // S_FALSE (already entered) still needs its CoUninitialize in Unregister.
    const HRESULT entered = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(entered)) return entered;
    const HRESULT registered = zelk::ComBoundary([] { return TrackingServerStandIn::Register(); });
    if (FAILED(registered)) {
        CoUninitialize();
        return registered;
    }
    TrackingServerStandIn::ClearCalls();
    return 0;
}

void ZelkTrackingStandIn_Unregister(void)
{
    zelk::standins::TrackingServerStandIn::Unregister();
    CoUninitialize();
}

size_t ZelkTrackingStandIn_Transcript(char* buffer, size_t capacity)
{
    try {
        const std::string transcript = zelk::standins::TrackingServerStandIn::Transcript();
        if (buffer && capacity > transcript.size()) std::memcpy(buffer, transcript.c_str(), transcript.size() + 1);
        return transcript.size() + 1;
    } catch (...) {
        return 0;
    }
}

}  // extern "C"
