// The recording tracking server: every call it receives becomes one record of its output file.
#include "Recorders.h"
#include "RecordingServer.h"

#include "ITrackingServer.h"
#include "ServerObjects/RecordedArg.h"
#include "ServerObjects/TrackingServerObject.h"

#include <initializer_list>
#include <utility>
#include <vector>

namespace zelk::recorders {
namespace {

using standins::ArgsOf;
using standins::kTrackingCallNames;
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
        CallRecord record{"tracking", kTrackingCallNames[static_cast<int>(call)], ArgsOf(texts), {}};
#ifdef ZELK_RECORDER_TEST_BUILD
        // The test build's call that never returns, so that a test can kill the server inside it.
        const bool stall = call == TrackingServerCall::LogEvent && record.texts[0].text == L"Stall";
#endif
        // The actions go behind; the first and last calls and the fault report, which a host
        // sends on its way down, are written before they return.
        const HRESULT hr = call == TrackingServerCall::LogEvent ? file.Post(std::move(record))
                                                                : file.Write(std::move(record));
#ifdef ZELK_RECORDER_TEST_BUILD
        if (stall) Sleep(INFINITE);
#endif
        return hr;
    }
};

ModuleFactory<TrackingServerObject<RecordingSink>> s_factory;

}  // namespace

IClassFactory* TrackingRecorderFactory() { return &s_factory; }

}  // namespace zelk::recorders
