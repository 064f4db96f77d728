// The recording tracking server: every call it receives becomes one record of its output file.
#include "Recorders.h"
#include "RecordingServer.h"

#include "ITrackingServer.h"
#include "StandIns/Common/CallRecorder.h"
#include "StandIns/Common/ServerRecord.h"
#include "StandIns/Common/TrackingServerObject.h"

#include <initializer_list>
#include <vector>

namespace zelk::recorders {
namespace {

using standins::ArgOf;
using standins::kTrackingCallNames;
using standins::RecordedArg;
using standins::TrackingServerCall;
using standins::TrackingServerObject;

// What a recording server's objects do with a call: write its record to the object's own file.
struct RecordingSink {
    using ObjectState = RecordFile;
    static int Created()
    {
        LockModule();
        return 0;
    }
    static void Destroyed() { UnlockModule(); }
    static HRESULT Record(TrackingServerCall call, std::initializer_list<BSTR> texts, int, RecordFile& file)
    {
        std::vector<RecordedArg> args;
        for (const BSTR text : texts) args.push_back(ArgOf(text));
        const HRESULT hr =
            file.Append(standins::ServerRecordLine("tracking", kTrackingCallNames[static_cast<int>(call)], args));
#ifdef ZELK_RECORDER_TEST_BUILD
        // The test build's call that never returns, so that a test can kill the server inside it.
        if (call == TrackingServerCall::LogEvent && args[0].text == L"Stall") Sleep(INFINITE);
#endif
        return hr;
    }
};

ModuleFactory<TrackingServerObject<RecordingSink>> s_factory;

}  // namespace

IClassFactory* TrackingRecorderFactory() { return &s_factory; }

}  // namespace zelk::recorders
