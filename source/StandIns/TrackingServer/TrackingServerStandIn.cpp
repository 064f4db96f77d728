#include "TrackingServerStandIn.h"

#include "TrackingServerRecorder.h"

#include "StandIns/Common/CallRecorder.h"
#include "StandIns/Common/InProcessServer.h"
#include "StandIns/Common/TrackingServerObject.h"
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

struct Recorder {
    CallRecorder<TrackingCall> calls;
    std::atomic<HRESULT> result{S_OK};
    // Read by the calls' threads, set by the test's.
    std::mutex descriptionLock;
    std::wstring resultDescription;
    std::atomic<HRESULT> createResult{S_OK};
    std::atomic<int> created{0};
    std::atomic<int> live{0};
    DWORD cookie = 0;
};

// What the stand-in's objects do with a call: keep it, and answer as the tests set.
struct StandInSink {
    struct ObjectState {};
    static int Created()
    {
        ++TheRecorder<Recorder>().live;
        return ++TheRecorder<Recorder>().created;
    }
    static void Destroyed() { --TheRecorder<Recorder>().live; }
    // A copy or a listener that raises is counted (FailedCalls) before the object's COM
    // boundary turns it into an HRESULT.
    static HRESULT Record(TrackingServerCall call, std::initializer_list<BSTR> texts, int objectId, ObjectState&)
    {
        Recorder& recorder = TheRecorder<Recorder>();
        return recorder.calls.Counted([&] {
            TrackingCall recorded{static_cast<TrackingCall::Kind>(call), {}, objectId};
            for (const BSTR text : texts) recorded.args.push_back(ArgOf(text));
            recorder.calls.Record(recorded);
            const HRESULT result = recorder.result.load();
            if (FAILED(result)) {
                std::wstring description;
                {
                    const std::lock_guard<std::mutex> lock(recorder.descriptionLock);
                    description = recorder.resultDescription;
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

HRESULT CreateResult() { return TheRecorder<Recorder>().createResult.load(); }

InProcessClassFactory<TrackingServerObject<StandInSink>, CreateResult> s_factory;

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

const char* KindName(TrackingCall::Kind kind) { return KindNameIn(kind, kTrackingCallNames); }

HRESULT TrackingServerStandIn::Register()
{
    return RegisterInProcessServer(CLSID_TrackingServerStandIn, &s_factory, kTrackingServerProgId,
                                   &TheRecorder<Recorder>().cookie);
}

void TrackingServerStandIn::Unregister() { UnregisterInProcessServer(CLSID_TrackingServerStandIn, kTrackingServerProgId, &TheRecorder<Recorder>().cookie); }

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

void TrackingServerStandIn::SetResult(HRESULT hr, const std::wstring& description)
{
    Recorder& recorder = TheRecorder<Recorder>();
    {
        const std::lock_guard<std::mutex> lock(recorder.descriptionLock);
        recorder.resultDescription = description;
    }
    recorder.result = hr;
}

void TrackingServerStandIn::SetCreateResult(HRESULT hr) { TheRecorder<Recorder>().createResult = hr; }

int TrackingServerStandIn::ObjectsCreated() { return TheRecorder<Recorder>().created; }

int TrackingServerStandIn::LiveObjects() { return TheRecorder<Recorder>().live; }

long TrackingServerStandIn::FailedCalls() { return TheRecorder<Recorder>().calls.Failures(); }

}  // namespace zelk::standins

extern "C" {

// No exception may leave these for a C caller.
long ZelkTrackingRecorder_Register(void)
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

void ZelkTrackingRecorder_Unregister(void)
{
    zelk::standins::TrackingServerStandIn::Unregister();
    CoUninitialize();
}

size_t ZelkTrackingRecorder_Transcript(char* buffer, size_t capacity)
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
