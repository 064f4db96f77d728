#include "Platform/Win32/Win32.h"

#include "ClientFixture.h"
#include "DebugOutputCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace zelk {
namespace {

using kelvo::standin::LogCall;
using Kind = LogCall::Kind;

// Every call of the platform's log manager while it lives, with its arguments.
class LogCallRecorder {
public:
    LogCallRecorder()
        : m_id(kelvo::standin::AddLogCallListener([this](const LogCall& call) {
              std::lock_guard<std::mutex> lock(m_mutex);
              m_calls.push_back(call);
          }))
    {
    }
    ~LogCallRecorder() { kelvo::standin::RemoveLogCallListener(m_id); }
    LogCallRecorder(const LogCallRecorder&) = delete;
    LogCallRecorder& operator=(const LogCallRecorder&) = delete;

    std::vector<LogCall> Calls() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<LogCall> m_calls;
    kelvo::standin::ListenerId m_id;
};

class HostLogTest : public test::StartedClient {};

// Every line reaches the host log through a manager asked for with no name, no folder and no
// truncation, and goes as a tracking line (type 6) that is not flushed at once.
TEST_F(HostLogTest, EveryLineGoesToTheHostLogAsATrackingLineWithoutFlush)
{
    const struct {
        const char* name;
        std::function<void()> write;
        const wchar_t* begins;
    } cases[] = {
        {"lookup miss", [] { ZelkClientUtil::LogAction(L"Nope", L"G"); }, L"When log by ZelkClient, we didn't find"},
        {"remap miss", [] { ZelkClientUtil::LogAction(L"int.none", L"", true); }, L"When log by ZelkClient, we tried"},
        {"insert miss", [] { ZelkClientUtil::InsertAnotherActionAndLog(L"Nope", L"G", false, {}, {}); },
         L"When log by ZelkClient, we didn't find"},
        {"out of memory",
         [] {
             try {
                 std::get_new_handler()();
             } catch (const std::bad_alloc&) {
             }
         },
         L"Out_Of_Memory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCallRecorder recorder;
        c.write();
        const std::vector<LogCall> calls = recorder.Calls();
        ASSERT_FALSE(calls.empty());
        const kelvo::LogManager* asked = nullptr;
        int lines = 0;
        for (const LogCall& call : calls) {
            if (call.kind == Kind::CreateOrGetForWrite) {
                EXPECT_EQ(L"", call.logName);
                EXPECT_EQ(L"", call.folder);
                EXPECT_FALSE(call.truncate);
                asked = call.manager;
            } else if (call.kind == Kind::WriteLine) {
                ++lines;
                EXPECT_EQ(asked, call.manager) << "written through the manager that was asked for";
                EXPECT_EQ(kelvo::EnLogTypeTracking, call.type);
                EXPECT_EQ(0u, call.text.rfind(c.begins, 0)) << std::string(call.text.begin(), call.text.end());
                EXPECT_FALSE(call.flushNow);
            } else {
                ADD_FAILURE() << "another call of the log manager: " << static_cast<int>(call.kind);
            }
        }
        EXPECT_GE(lines, 1);
        EXPECT_NE(nullptr, asked);
    }
}

// Before Start and after Stop no call writes or asks anything: no host log, no debugger
// output, no journal, no server. Misses are among the calls: they are what would write.
TEST(StoppedClientTest, WritesNothingAnywhereBeforeStartAndAfterStop)
{
    test::ScopedTrackingServer registration;
    test::TempFolder folder;
    test::FakeProductInfo product;
    product.actionTableFileName = folder.Write("table.json", test::kSessionTable);
    ZelkClientUtil::RegisterProductInfo(&product);

    const auto everyCall = [] {
        ZelkClientUtil::LogAction(L"Open", L"File");
        ZelkClientUtil::LogAction(L"Nope", L"G");
        ZelkClientUtil::LogAction(L"int.none", L"", true);
        ZelkClientUtil::LogAction(L"int.open", L"", true);
        ZelkClientUtil::LogCustomData(L"k", L"v");
        ZelkClientUtil::LogExtensibleData(L"k", kelvo::Any(1));
        ZelkClientUtil::InsertAnotherActionAndLog(L"Open", L"File", false, {{L"k", L"v"}}, {});
        ZelkClientUtil::InsertAnotherActionAndLog(L"Nope", L"G", false, {}, {});
        ZelkClientUtil::InsertAnotherActionAndLog(L"int.none", L"", true, {}, {});
        ZelkClientUtil::ReportFaultOnApplicationAbort();
    };
    const auto expectNothing = [&](const char* when, const LogCallRecorder& log, const test::DebugOutputCapture& debugger) {
        SCOPED_TRACE(when);
        EXPECT_TRUE(log.Calls().empty()) << log.Calls().size() << " calls of the log manager";
        EXPECT_TRUE(debugger.Texts().empty());
        EXPECT_TRUE(standins::TrackingServerStandIn::Calls().empty());
        EXPECT_EQ(0, product.extraLogFilesQueries);
    };
    {
        LogCallRecorder log;
        test::DebugOutputCapture debugger;
        everyCall();
        expectNothing("before Start", log, debugger);
    }

    ZelkClientUtil::Start();
    ASSERT_TRUE(ZelkClientTestAccess::ClientInitialized());
    ZelkClientUtil::Stop();
    standins::TrackingServerStandIn::ClearCalls();
    {
        LogCallRecorder log;
        test::DebugOutputCapture debugger;
        everyCall();
        expectNothing("after Stop", log, debugger);
    }
    EXPECT_TRUE(ZelkClientTestAccess::PendingAction().IsEmpty());
    ZelkClientUtil::RegisterProductInfo(nullptr);
}

class ServerFailureTest : public test::StartedClient {};

// A failing server changes nothing, but its first failure after a success is told once, with
// the call and its HRESULT; a success in between makes the next failure tell again.
TEST_F(ServerFailureTest, TheFirstFailureAfterASuccessWritesOneDebuggerLine)
{
    using standins::TrackingServerStandIn;
    test::DebugOutputCapture debugger;
    EXPECT_TRUE(ZelkClientUtil::LogAction(L"Open", L"File"));
    TrackingServerStandIn::SetResult(static_cast<HRESULT>(0x800706BA));
    EXPECT_TRUE(ZelkClientUtil::LogAction(L"Save", L"File"));  // sends Open: fails
    EXPECT_TRUE(ZelkClientUtil::LogAction(L"Undo", L"Edit"));  // sends Save: fails again
    ZelkClientUtil::ReportFaultOnApplicationAbort();           // fails again
    TrackingServerStandIn::SetResult(S_OK);
    EXPECT_TRUE(ZelkClientUtil::LogAction(L"Open", L"File"));  // sends Undo
    TrackingServerStandIn::SetResult(E_FAIL);
    ZelkClientUtil::Stop();  // sends Open, then Uninit: both fail
    TrackingServerStandIn::SetResult(S_OK);

    EXPECT_EQ(debugger.Texts(), (std::vector<std::wstring>{
                                    L"ZelkClient: the tracking server's LogEvent failed with 0x800706BA\n",
                                    L"ZelkClient: the tracking server's LogEvent failed with 0x80004005\n"}));
    EXPECT_EQ(Events().size(), 4u) << "every event was still handed over";
    EXPECT_FALSE(ZelkClientTestAccess::ClientInitialized());
}

// The line names the call that failed, and a new session begins a new run of failures: its
// Init that fails is told even though the last call of the session before failed too.
TEST_F(ServerFailureTest, TheLineNamesTheFailedCallAndANewSessionTellsAgain)
{
    using standins::TrackingServerStandIn;
    test::DebugOutputCapture debugger;
    TrackingServerStandIn::SetResult(E_FAIL);
    ZelkClientUtil::ReportFaultOnApplicationAbort();  // told
    ZelkClientUtil::Stop();                           // Uninit fails in the same run: not told
    ZelkClientUtil::Start();                          // a new session: its Init is told
    TrackingServerStandIn::SetResult(S_OK);
    ZelkClientUtil::ReportFaultOnApplicationAbort();  // succeeds: the run ends
    TrackingServerStandIn::SetResult(E_FAIL);
    ZelkClientUtil::Stop();                           // Uninit is told
    TrackingServerStandIn::SetResult(S_OK);

    EXPECT_EQ(debugger.Texts(), (std::vector<std::wstring>{
                                    L"ZelkClient: the tracking server's ReportFault failed with 0x80004005\n",
                                    L"ZelkClient: the tracking server's Init failed with 0x80004005\n",
                                    L"ZelkClient: the tracking server's Uninit failed with 0x80004005\n"}));
}

}  // namespace
}  // namespace zelk
