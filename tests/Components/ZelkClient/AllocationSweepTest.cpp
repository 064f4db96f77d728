// Fails the Nth heap allocation of a whole session, for every N up to the session's count, each
// run in a child process of its own with a time limit: a hang, a crash, a leak (in the sanitizer
// build), an exception the host must not see, a client left half-stopped or a diagnostic written
// cut short fails the test.
// POSIX only: every run needs a fresh copy of the process-wide state, which fork gives.
#include "Platform/Win32/Win32.h"

#include "ClientFixture.h"
#include "CountingAllocator.h"
#include "DebugOutputCapture.h"
#include "StandIns/KelvoDevService/KelvoStandIn.h"
#include "TrackingServerStandIn.h"
#include "ZelkClientTestAccess.h"
#include "ZelkClientUtil.h"
#include "action_table/TableDiagnostics.h"
#include "diagnostics/StartDiagnostics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The allocation counter of this program (every operator new of the process goes through it).
bool& g_counting = zelk::test::g_countAllocations;
long& g_allocations = zelk::test::g_allocations;
long& g_failAt = zelk::test::g_failAllocation;  // 0: none fails
int g_hostHandlerCalls = 0;

}  // namespace

namespace zelk {
namespace {

// A host's handler that makes room and lets the allocation try again.
void HostHandler() { ++g_hostHandlerCalls; }

enum class Outcome { Done, BadAlloc, ComError };

// Runs one call of the session: only std::bad_alloc, or _com_error where allowed, may reach the
// host. Anything else ends the child with a message.
template <class Call>
Outcome Play(const char* what, bool comErrorAllowed, Call call)
{
    try {
        call();
        return Outcome::Done;
    } catch (const std::bad_alloc&) {
        return Outcome::BadAlloc;
    } catch (const _com_error&) {
        if (comErrorAllowed) return Outcome::ComError;
        std::fprintf(stderr, "%s: _com_error reached the host\n", what);
    } catch (...) {
        std::fprintf(stderr, "%s: an unexpected exception reached the host\n", what);
    }
    std::exit(3);
}

// Everything a session does: a Start refused for its table, a Start, a hit, a miss, a remap and a
// remap miss, data of each type, an insert, the fault report and Stop. Allocations are counted
// from the first Start to the end of Stop.
void Session(test::FakeProductInfo& product, const std::wstring& brokenTable, const std::wstring& table)
{
    g_counting = true;
    product.actionTableFileName = brokenTable;
    Play("Start with a broken table", false, [] { ZelkClientUtil::Start(); });
    product.actionTableFileName = table;
    Play("Start", false, [] { ZelkClientUtil::Start(); });
    Play("LogAction", false, [] { ZelkClientUtil::LogAction(L"Open", L"File"); });
    Play("LogCustomData", false, [] { ZelkClientUtil::LogCustomData(L"file", L"house.plan"); });
    Play("LogExtensibleData", false, [] {
        ZelkClientUtil::LogExtensibleData(L"i", kelvo::Any(4));
        ZelkClientUtil::LogExtensibleData(L"d", kelvo::Any(2.5));
        ZelkClientUtil::LogExtensibleData(L"b", kelvo::Any(true));
        ZelkClientUtil::LogExtensibleData(L"w", kelvo::Any(std::wstring(L"wide \u00e9")));
        ZelkClientUtil::LogExtensibleData(L"s", kelvo::Any(std::string("narrow")));
        ZelkClientUtil::LogExtensibleData(L"l", kelvo::Any(static_cast<long long>(7)));
    });
    Play("LogAction miss", false, [] { ZelkClientUtil::LogAction(L"Roof", L"Draw"); });
    Play("LogAction remap", false, [] { ZelkClientUtil::LogAction(L"int.open", L"", true); });
    Play("LogAction remap miss", false, [] { ZelkClientUtil::LogAction(L"int.none", L"", true); });
    Play("InsertAnotherActionAndLog", false, [] {
        ZelkClientUtil::InsertAnotherActionAndLog(L"Save", L"File", false, {{L"k", L"v"}}, {{L"n", kelvo::Any(1)}});
    });
    Play("ReportFaultOnApplicationAbort", true, [] { ZelkClientUtil::ReportFaultOnApplicationAbort(); });
    Play("Stop", false, [] { ZelkClientUtil::Stop(); });
    g_counting = false;
}

// What the host adds to the session: nothing, a new-handler of its own, or a listener that keeps
// every text it is told (allocating as it does).
enum class Host { Plain, Handler, Listener };

class AllocationSweep : public ::testing::TestWithParam<Host> {
protected:
    // Runs the session in a child failing allocation failAt; returns the child's exit status,
    // or -signal. The child writes its allocation count to countFd.
    static int RunChild(long failAt, int countFd, Host host)
    {
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            alarm(10);  // a hang ends in SIGALRM
            const int status = ChildSession(failAt, host);
            if (countFd >= 0 && write(countFd, &g_allocations, sizeof g_allocations) != sizeof g_allocations) {
                std::exit(4);
            }
            std::exit(status);  // exit, not _exit: the leak checker runs at exit
        }
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child) return -1000;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }

    static int ChildSession(long failAt, Host host)
    {
        const bool hostHandler = host == Host::Handler;
        int status = 0;
        bool serverHeld = false;
        {
            test::ScopedTrackingServer registration;
            test::TempFolder folder;
            test::FakeProductInfo product;
            product.extraLogFiles = {L"C:\\logs\\extra.log", L"D:/more//logs/"};
            const std::wstring table = folder.Write("table.json", test::kSessionTable);
            const std::wstring brokenTable = folder.Write("broken.json", "{\"items\": [}");
            kelvo::standin::SetLogFolder(test::WidePath(folder.Path()));
            ZelkClientUtil::RegisterProductInfo(&product);
            kelvo::standin::SetDebugSwitch(L"TrackUserDefinedEvent", true);
            if (hostHandler) std::set_new_handler(HostHandler);
            // Room for either name, so that switching tables in the session allocates nothing.
            product.actionTableFileName.reserve(std::max(table.size(), brokenTable.size()));
            // Every diagnostic of the session is written whole or not at all, and a failed
            // allocation is never a table's fault: the good table is never unusable, the broken
            // one only for what is wrong with it.
            const std::vector<std::wstring> diagnostics = {
                UnusableTableDiagnostic(brokenTable,
                                        "not JSON: Syntax error: value, object or array expected (line 1, column 12)"),
                LookupMissDiagnostic(L"Roof", L"Draw"), RemapMissDiagnostic(L"int.none")};
            // The server is registered: a ProgID not found is a failed allocation misnamed.
            const std::wstring progIdMissing = ServerNotCreatedDiagnostic(false, CO_E_CLASSSTRING);
            std::vector<std::wstring> hostLog;
            const auto listener = kelvo::standin::AddLogListener(
                [&](kelvo::LogTypeOfLogManager type, const std::wstring& text) {
                    if (type == kelvo::EnLogTypeTracking && text != L"Out_Of_Memory") hostLog.push_back(text);
                });
            test::DebugOutputCapture debugOutput;
            std::vector<std::wstring> told;
            int records = 0;
            if (host == Host::Listener) {
                ZelkClientUtil::SetListener([&](const ZelkClientUtil::Record& record) {
                    ++records;
                    if (record.kind == ZelkClientUtil::RecordKind::Diagnostic) told.emplace_back(record.text);
                });
            }

            g_failAt = failAt;
            Session(product, brokenTable, table);
            g_failAt = 0;
            ZelkClientUtil::SetListener(nullptr);

            kelvo::standin::RemoveLogListener(listener);
            std::vector<std::wstring> written = debugOutput.Texts();
            written.insert(written.end(), hostLog.begin(), hostLog.end());
            // A text is cut when it begins one of these and is not one of them (other notes of
            // Start and of the server's results have texts of their own).
            const auto whole = [&](const std::wstring& text) {
                for (const std::wstring& diagnostic : diagnostics) {
                    if (text == diagnostic) return true;
                }
                for (const std::wstring& diagnostic : diagnostics) {
                    const std::size_t opening = diagnostic.find(L'"') + 1;
                    if (diagnostic.compare(0, std::min(opening, text.size()), text, 0, std::min(opening, text.size())) == 0)
                        return false;
                }
                return true;
            };
            for (const std::wstring& text : written) {
                if (text == progIdMissing) {
                    std::fprintf(stderr, "a failed allocation was told as an unregistered ProgID\n");
                    status = 1;
                }
                if (!whole(text)) {
                    std::fprintf(stderr, "a diagnostic was written cut short: \"%ls\"\n", text.c_str());
                    status = 1;
                }
            }
            // A missed action is never recorded, also when its diagnostic failed.
            const std::string transcript = standins::TrackingServerStandIn::Transcript();
            if (transcript.find("Roof") != std::string::npos || transcript.find("int.none") != std::string::npos) {
                std::fprintf(stderr, "a missed action was sent:\n%s", transcript.c_str());
                status = 1;
            }
            if (failAt == 0 && written.size() != 6) {
                std::fprintf(stderr, "%zu diagnostics written, not 6\n", written.size());
                status = 1;
            }
            // The listener is told each diagnostic whole, as written, or not at all.
            for (const std::wstring& text : told) {
                if (std::find(written.begin(), written.end(), text) == written.end()) {
                    std::fprintf(stderr, "the listener was told a text not written: \"%ls\"\n", text.c_str());
                    status = 1;
                }
            }
            if (host == Host::Listener && failAt == 0 && (told.size() != 3 || records != 12)) {
                std::fprintf(stderr, "the listener was told %zu diagnostics and %d records\n", told.size(), records);
                status = 1;
            }

            if (ZelkClientTestAccess::ClientInitialized()) {
                std::fprintf(stderr, "the client is still started after Stop\n");
                status = 1;
            }
            if (standins::TrackingServerStandIn::LiveObjects() != 0) {
                std::fprintf(stderr, "a tracking server object outlived Stop\n");
                status = 1;
            }
            if (std::get_new_handler() != (hostHandler ? HostHandler : nullptr)) {
                std::fprintf(stderr, "Stop did not put the host's handler back\n");
                status = 1;
            }
            if (hostHandler && failAt > 0 && g_hostHandlerCalls != 1) {
                std::fprintf(stderr, "the host's handler ran %d times, not once\n", g_hostHandlerCalls);
                status = 1;
            }
            ZelkClientUtil::RegisterProductInfo(nullptr);
            serverHeld = standins::TrackingServerStandIn::ObjectsCreated() > 0;
        }
        // A server was made, so the library must have left the apartment it entered for it (the
        // server's creation is the last step that may fail and leave it); the registration's own
        // apartment is gone now too.
        const HRESULT apartment = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        if (serverHeld && apartment != S_OK) {
            std::fprintf(stderr, "the apartment entered for the server was not left\n");
            status = 1;
        }
        if (SUCCEEDED(apartment)) CoUninitialize();
        return status;
    }
};

TEST_P(AllocationSweep, EveryFailedAllocationOfASessionEndsCleanly)
{
    const Host host = GetParam();
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    ASSERT_EQ(0, RunChild(0, fds[1], host)) << "the session without failures";
    close(fds[1]);
    long count = 0;
    ASSERT_EQ(static_cast<ssize_t>(sizeof count), read(fds[0], &count, sizeof count));
    close(fds[0]);
    ASSERT_GT(count, 100) << "the session allocates; the counter must see it";
    RecordProperty("allocations", std::to_string(count));
    std::printf("session allocations: %ld\n", count);

    int failures = 0;
    for (long n = 1; n <= count && failures < 5; ++n) {
        const int status = RunChild(n, -1, host);
        if (status != 0) {
            ++failures;
            ADD_FAILURE() << "allocation " << n << " of " << count << ": "
                          << (status == -SIGALRM ? std::string("hang")
                                                 : status < 0 ? "signal " + std::to_string(-status)
                                                              : "exit status " + std::to_string(status));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(HostHandler, AllocationSweep, ::testing::Values(Host::Plain, Host::Handler, Host::Listener),
                         [](const ::testing::TestParamInfo<Host>& tested) {
                             return tested.param == Host::Handler    ? "WithHostHandler"
                                    : tested.param == Host::Listener ? "WithListener"
                                                                   : "WithoutHostHandler";
                         });

}  // namespace
}  // namespace zelk
