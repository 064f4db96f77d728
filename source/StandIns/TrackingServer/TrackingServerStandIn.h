// A small tracking server of our own: a COM class implementing ITrackingServer, made known under
// the server's ProgID, that records every call it receives so that tests and tools can see
// exactly what the library sent.
#pragma once

#include "Platform/Win32/Win32.h"

#include "ITrackingServer.h"
#include "../../ServerObjects/RecordedArg.h"

#include <functional>
#include <string>
#include <vector>

#if defined(ZELK_TRACKING_STANDIN_BUILD)
#  define TRACKING_STANDIN_API ZELK_DLL_EXPORT
#else
#  define TRACKING_STANDIN_API ZELK_DLL_IMPORT
#endif

namespace zelk::standins {

// {9C1E6A52-4B7D-4F0A-8E3C-2D5B7A91C604}
inline constexpr CLSID CLSID_TrackingServerStandIn = {0x9C1E6A52, 0x4B7D, 0x4F0A,
                                                      {0x8E, 0x3C, 0x2D, 0x5B, 0x7A, 0x91, 0xC6, 0x04}};

// One call as the server received it, its BSTR arguments each as a RecordedArg.
struct TrackingCall {
    enum class Kind { Init, LogEvent, Uninit, ReportFault };
    using Arg = RecordedArg;
    Kind kind;
    std::vector<Arg> args;
    int objectId;  // which server object (1, 2, ... in order of creation)
};

TRACKING_STANDIN_API const char* KindName(TrackingCall::Kind kind);

class TRACKING_STANDIN_API TrackingServerStandIn {
public:
    // Registers the class object in the calling thread's apartment (COM must be initialised
    // there) and maps "ZELK.ZELKClient.2" to it; on a machine where another server has that ProgID
    // it registers nothing and answers platform::kProgIdOfAnotherClass (0x800700B7). Unregister
    // undoes what Register did, and only that.
    static HRESULT Register();
    static void Unregister();

    // Every call received so far, in order, from every object.
    static std::vector<TrackingCall> Calls();
    static void ClearCalls();
    // Every call so far, one line each: object id, kind and arguments, in ASCII and lossless
    // (each code unit outside printable ASCII as \uXXXX, or \UXXXXXXXX beyond 16 bits; "null"
    // for a null BSTR), so that two sessions compare byte for byte.
    static std::string Transcript();

    // Told of each call as it arrives, on the calling thread (tools print from it).
    static void SetCallListener(std::function<void(const TrackingCall&)> listener);

    // From now on every operation returns hr (still recording the call); S_OK puts it back. A
    // failing hr with a description also sets that as the call's error information.
    static void SetResult(HRESULT hr, const std::wstring& description = std::wstring());
    // From now on the class object refuses to create a server with hr, a failure code, as a
    // server that cannot start does; S_OK lets creation go ahead again.
    static void SetCreateResult(HRESULT hr);

    // Server objects created so far, and those not yet released for the last time.
    static int ObjectsCreated();
    static int LiveObjects();

    // Calls that failed inside the server (a record or its listener raised, the caller got
    // E_OUTOFMEMORY or E_UNEXPECTED): they are missing from Calls() and from the listener.
    static long FailedCalls();
};

}  // namespace zelk::standins
