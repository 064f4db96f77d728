#include "Platform/Win32/Win32.h"

#include "ClientFixture.h"
#include "DebugOutputCapture.h"
#include "action_table/TableDiagnostics.h"
#include "diagnostics/StartDiagnostics.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace zelk::test {
// A type of the host's own, for the demangled name.
struct HostPoint {
    // The struct stands in a named namespace because the test expects exactly
    // "zelk::test::HostPoint"; an unnamed one would show in the demangled name.
    int x = 0;
};
}  // namespace zelk::test

namespace zelk {
namespace {

using standins::TrackingServerStandIn;
using Kind = ZelkClientUtil::RecordKind;
using Call = ZelkClientUtil::Call;
using Reason = ZelkClientUtil::NotDoneReason;
using Outcome = ZelkClientUtil::SendOutcome;

// A record with its texts copied out of the call.
struct Told {
    // The size the record states about itself, compared later with sizeof(Record).
    std::size_t size;
    // Tells which of the other fields matter: reason for NotDone, sendOutcome for Send, typeName
    // for LeftOut, serverCall and description for ServerCallFailed.
    Kind kind;
    Call call;
    std::wstring text;
    unsigned target;
    Reason reason;
    ZelkClientUtil::ClientStatus status;
    Outcome sendOutcome;
    std::wstring actionName;
    std::wstring key;
    std::string typeName;
    std::wstring serverCall;
    std::int32_t result;
    std::wstring description;
};

// Keeps every record while it lives.
class Listening {
public:
    Listening()
    {
        // The braces fill Told by position, so the order here must follow its fields. Swapping
        // neighbours of one type, such as actionName and key, would still compile.
        ZelkClientUtil::SetListener([this](const ZelkClientUtil::Record& r) {
            m_told.push_back({r.size, r.kind, r.call, std::wstring(r.text), r.target, r.reason, r.status,
                              r.sendOutcome, std::wstring(r.actionName), std::wstring(r.key),
                              std::string(r.typeName), std::wstring(r.serverCall), r.result,
                              std::wstring(r.description)});
        });
    }
    // The installed function holds this object's address, so it has to be withdrawn before the
    // list it writes to is gone.
    ~Listening() { ZelkClientUtil::SetListener(nullptr); }
    // A copy would withdraw the listener when it ended, while the first object still expected
    // records.
    Listening(const Listening&) = delete;
    Listening& operator=(const Listening&) = delete;

    // Returns copies in the order told, so a result stays as it is when more records arrive.
    std::vector<Told> Of(Kind kind) const
    {
        std::vector<Told> of;
        for (const Told& told : m_told) {
            if (told.kind == kind) of.push_back(told);
        }
        return of;
    }
    const std::vector<Told>& All() const { return m_told; }
    void Clear() { m_told.clear(); }

private:
    std::vector<Told> m_told;
};

class ListenerTest : public test::StartedClient {
protected:
    void TearDown() override
    {
        // Done before the base class tears down, so that neither its calls nor a later test meets
        // the failure a test has set; one test here ends with E_FAIL still in force.
        TrackingServerStandIn::SetResult(S_OK);
        StartedClient::TearDown();
    }
};

TEST_F(ListenerTest, AMissIsToldAsItsDiagnosticAndAsNotDone)
{
    Listening listening;
    // Two ways to miss: by name and group, and, with true as the last argument, by an internal
    // name that has to be remapped first. Each has its own diagnostic.
    EXPECT_FALSE(ZelkClientUtil::LogAction(L"Roof", L"Draw"));
    EXPECT_FALSE(ZelkClientUtil::LogAction(L"int.none", L"", true));

    const std::vector<Told> diagnostics = listening.Of(Kind::Diagnostic);
    ASSERT_EQ(diagnostics.size(), 2u);
    EXPECT_EQ(diagnostics[0].text, LookupMissDiagnostic(L"Roof", L"Draw"));
    EXPECT_EQ(diagnostics[1].text, RemapMissDiagnostic(L"int.none"));
    for (const Told& told : diagnostics) {
        // The targets are flags. Comparing the whole value shows that both are set and nothing
        // else is.
        EXPECT_EQ(told.target, ZelkClientUtil::ToDebugger | ZelkClientUtil::ToHostLog);
        EXPECT_EQ(told.call, Call::LogAction);
        EXPECT_EQ(told.size, sizeof(ZelkClientUtil::Record));
    }
    const std::vector<Told> notDone = listening.Of(Kind::NotDone);
    ASSERT_EQ(notDone.size(), 2u);
    EXPECT_EQ(notDone[0].reason, Reason::NotInTable);
    EXPECT_EQ(notDone[0].actionName, L"Roof");
    EXPECT_EQ(notDone[1].actionName, L"int.none");
    // The host log received what the listener was told, and the records came after it.
    EXPECT_EQ(m_hostLog, (std::vector<std::wstring>{diagnostics[0].text, diagnostics[1].text}));
}

TEST_F(ListenerTest, EachSendAttemptIsToldWithItsOutcome)
{
    // Registered by name alone. Such an action is still looked up and becomes pending, but is
    // skipped at the send unless it carries custom data.
    ZelkClientUtil::RegisterShouldBeIngoredAction(L"Undo");
    Listening listening;
    ZelkClientUtil::LogAction(L"Open", L"File");  // nothing pending before it
    ZelkClientUtil::LogAction(L"Undo", L"Edit");  // sends Open
    ZelkClientUtil::LogAction(L"Save", L"File");  // skips Undo: ignored, no custom data
    // The inserted action is tried at once and the pending one stays where it is: Save is still
    // there for Stop to send.
    ZelkClientUtil::InsertAnotherActionAndLog(L"Undo", L"Edit", false, {}, {});
    ZelkClientUtil::Stop();  // sends Save

    const std::vector<Told> sends = listening.Of(Kind::Send);
    ASSERT_EQ(sends.size(), 5u);
    // The name is that of the action up for sending, not of the one being logged. LogAction of
    // Undo finds Open pending and gives the row Sent, Open; the first LogAction finds nothing and
    // gives an empty name.
    const struct {
        Outcome outcome;
        const wchar_t* name;
        Call call;
    } expected[] = {
        {Outcome::NothingPending, L"", Call::LogAction},
        {Outcome::Sent, L"Open", Call::LogAction},
        {Outcome::IgnoredWithoutCustomData, L"Undo", Call::LogAction},
        {Outcome::IgnoredWithoutCustomData, L"Undo", Call::InsertAnotherActionAndLog},
        {Outcome::Sent, L"Save", Call::Stop},
    };
    for (std::size_t i = 0; i < sends.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sends[i].sendOutcome, expected[i].outcome);
        EXPECT_EQ(sends[i].actionName, expected[i].name);
        EXPECT_EQ(sends[i].call, expected[i].call);
    }
    EXPECT_TRUE(listening.Of(Kind::NotDone).empty());
}

TEST_F(ListenerTest, ADataCallThatIsNotDoneSaysWhy)
{
    Listening listening;
    ZelkClientUtil::LogCustomData(L"early", L"x");  // before any action
    ZelkClientUtil::LogAction(L"Open", L"File");
    ZelkClientUtil::LogCustomData(L"kept", L"x");
    // An action is pending here, so the predicate's false is the one thing that keeps the value
    // out.
    ZelkClientUtil::LogExtensibleData(L"refused", kelvo::Any(1), [] { return false; });
    ZelkClientUtil::LogAction(L"Nope", L"File");     // a miss: nothing pending after it
    ZelkClientUtil::LogExtensibleData(L"late", kelvo::Any(2));
    ZelkClientUtil::Stop();
    // Nothing is pending either, but the client being off is the reason given.
    ZelkClientUtil::LogCustomData(L"stopped", L"x");

    const std::vector<Told> notDone = listening.Of(Kind::NotDone);
    // Five of the calls above were not done: early, refused, the miss of Nope, late and stopped.
    // Open and kept worked and leave no such record.
    ASSERT_EQ(notDone.size(), 5u);
    EXPECT_EQ(notDone[0].reason, Reason::NoActionPending);
    EXPECT_EQ(notDone[0].key, L"early");
    EXPECT_EQ(notDone[0].call, Call::LogCustomData);
    EXPECT_EQ(notDone[1].reason, Reason::PredicateFalse);
    EXPECT_EQ(notDone[1].key, L"refused");
    EXPECT_EQ(notDone[1].call, Call::LogExtensibleData);
    EXPECT_EQ(notDone[2].reason, Reason::NotInTable);
    EXPECT_EQ(notDone[3].reason, Reason::NoActionPending);
    EXPECT_EQ(notDone[3].key, L"late");
    EXPECT_EQ(notDone[4].reason, Reason::ClientOff);
    EXPECT_EQ(notDone[4].status, ZelkClientUtil::ClientStatus::Stopped);
    EXPECT_EQ(notDone[4].key, L"stopped");
}

// Each extensible entry that gives no member is told at the send that builds the payload, with
// its type under the name a host writes.
TEST_F(ListenerTest, AValueThePayloadLeavesOutIsToldWithItsType)
{
    Listening listening;
    ZelkClientUtil::LogAction(L"Open", L"File");
    // The Any holds a pointer to the literal, not a std::wstring, and is left out for that type.
    ZelkClientUtil::LogExtensibleData(L"literal", kelvo::Any(L"text"));
    // std::size_t is another name for a built-in type, and the built-in name is told. With 8 bytes
    // it is expected as "unsigned long" where that type has 8 bytes too, and as "unsigned long
    // long" where unsigned long has 4.
    ZelkClientUtil::LogExtensibleData(L"size", kelvo::Any(std::size_t{3}));
    ZelkClientUtil::LogExtensibleData(L"long", kelvo::Any(5L));
    ZelkClientUtil::LogExtensibleData(L"none", kelvo::Any());
    ZelkClientUtil::LogExtensibleData(L"point", kelvo::Any(test::HostPoint{}));
    // An int does become a member. It is the counterpart to the long above and must appear in the
    // payload, not in the list.
    ZelkClientUtil::LogExtensibleData(L"rooms", kelvo::Any(4));
    EXPECT_TRUE(listening.Of(Kind::LeftOut).empty()) << "told when the payload is built, not before";
    ZelkClientUtil::LogAction(L"Save", L"File");

    const std::vector<Told> leftOut = listening.Of(Kind::LeftOut);
    ASSERT_EQ(leftOut.size(), 5u);
    // In the payload's order of keys.
    const char* const size = sizeof(std::size_t) == sizeof(unsigned long) ? "unsigned long" : "unsigned long long";
    // Sorted by key, not by call: size was logged second and comes last.
    const struct {
        const wchar_t* key;
        const char* type;
    } expected[] = {{L"literal", "const wchar_t*"},
                    {L"long", "long"},
                    {L"none", "empty"},
                    {L"point", "zelk::test::HostPoint"},
                    {L"size", size}};
    for (std::size_t i = 0; i < leftOut.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(leftOut[i].key, expected[i].key);
        EXPECT_EQ(leftOut[i].typeName, expected[i].type);
        // The payload is built when Open is sent, and the LogAction of Save does that;
        // LogExtensibleData merely stored the values.
        EXPECT_EQ(leftOut[i].call, Call::LogAction);
    }
    ASSERT_EQ(Events().size(), 1u);
    EXPECT_NE(Events()[0].second.find(L"\"rooms\":4"), std::wstring::npos);
}

// A failing server is told with the call, its HRESULT and the server's own words, and the
// query says so until a call succeeds.
TEST_F(ListenerTest, AFailedServerCallIsToldAndQueried)
{
    // The literal is too large for a signed 32-bit integer and so is unsigned; the cast gives the
    // negative HRESULT that the server returns and the records carry.
    const HRESULT dead = static_cast<HRESULT>(0x800706BA);
    const std::wstring why = L"cannot write \"out.jsonl\": no room";
    test::DebugOutputCapture debugger;
    Listening listening;
    ZelkClientUtil::LogAction(L"Open", L"File");
    // Any value but 0 will do: the check after the call then shows that the result is written even
    // when there is no failure.
    std::int32_t result = 7;
    EXPECT_FALSE(ZelkClientUtil::GetServerFailure(&result));
    EXPECT_EQ(result, 0);

    TrackingServerStandIn::SetResult(dead, why);
    // The return value speaks for Save, which was found and is now pending, not for the send of
    // Open that failed on the way.
    EXPECT_TRUE(ZelkClientUtil::LogAction(L"Save", L"File"));  // sends Open: fails
    EXPECT_EQ(ZelkClientUtil::GetClientStatus(), ZelkClientUtil::ClientStatus::Running);
    EXPECT_TRUE(ZelkClientUtil::GetServerFailure(&result));
    EXPECT_EQ(result, dead);
    TrackingServerStandIn::SetResult(dead);  // no words this time
    // Calls the server directly, whatever is pending, and so gives a second failure in a row from
    // a different call.
    ZelkClientUtil::ReportFaultOnApplicationAbort();

    const std::wstring line = L"ZelkClient: the tracking server's LogEvent failed with 0x800706BA: " + why + L"\n";
    // Both failures are told as ServerCallFailed, but a run of failures gives one line in the
    // debugger and one Diagnostic record.
    EXPECT_EQ(debugger.Texts(), std::vector<std::wstring>{line}) << "only the first of a run is written";
    const std::vector<Told> failed = listening.Of(Kind::ServerCallFailed);
    ASSERT_EQ(failed.size(), 2u);
    EXPECT_EQ(failed[0].serverCall, L"LogEvent");
    EXPECT_EQ(failed[0].result, dead);
    EXPECT_EQ(failed[0].description, why);
    EXPECT_EQ(failed[1].serverCall, L"ReportFault");
    EXPECT_EQ(failed[1].description, L"") << "the words of an earlier failure are not this one's";
    EXPECT_EQ(failed[1].call, Call::ReportFaultOnApplicationAbort);
    const std::vector<Told> diagnostics = listening.Of(Kind::Diagnostic);
    ASSERT_EQ(diagnostics.size(), 1u);
    EXPECT_EQ(diagnostics[0].text, line);
    EXPECT_EQ(diagnostics[0].target, ZelkClientUtil::ToDebugger);
    const std::vector<Told> sends = listening.Of(Kind::Send);
    // The first is the NothingPending of logging Open, the second the failed send of Open.
    // ReportFault adds none.
    ASSERT_EQ(sends.size(), 2u);
    EXPECT_EQ(sends[1].sendOutcome, Outcome::ServerCallFailed);
    EXPECT_EQ(sends[1].result, dead);

    TrackingServerStandIn::SetResult(S_OK);
    // Sends Save, which now succeeds and ends the run of failures.
    ZelkClientUtil::LogAction(L"Undo", L"Edit");
    EXPECT_FALSE(ZelkClientUtil::GetServerFailure(&result)) << "a call that succeeds clears it";
    EXPECT_EQ(result, 0);
}

TEST_F(ListenerTest, StopAndStartClearTheServerFailure)
{
    TrackingServerStandIn::SetResult(E_FAIL);
    ZelkClientUtil::ReportFaultOnApplicationAbort();
    // The argument may be left out when just the yes or no is wanted.
    ASSERT_TRUE(ZelkClientUtil::GetServerFailure());
    ZelkClientUtil::Start();  // already running: no server call, yet cleared
    EXPECT_FALSE(ZelkClientUtil::GetServerFailure());
    // Sets the failure again, since the Start above cleared it and Stop must have something to
    // clear.
    ZelkClientUtil::ReportFaultOnApplicationAbort();
    ASSERT_TRUE(ZelkClientUtil::GetServerFailure());
    // The server still answers E_FAIL, and the failure of Uninit must not remain as the current
    // one either.
    ZelkClientUtil::Stop();  // Uninit fails too
    EXPECT_FALSE(ZelkClientUtil::GetServerFailure());
}

// Whatever the listener throws is swallowed, and the session goes on as without it.
TEST_F(ListenerTest, AThrowingListenerChangesNothing)
{
    int calls = 0;
    // Both kinds are tried because bad_alloc is an exception the client lets out of Start when a
    // host's log or product throws it; from a listener it must not get out.
    for (const bool throwBadAlloc : {false, true}) {
        SCOPED_TRACE(throwBadAlloc);
        ZelkClientUtil::SetListener([&](const ZelkClientUtil::Record&) {
            ++calls;
            if (throwBadAlloc) throw std::bad_alloc();
            throw std::runtime_error("the host's own fault");
        });
        EXPECT_TRUE(ZelkClientUtil::LogAction(L"Open", L"File"));
        EXPECT_NO_THROW(ZelkClientUtil::LogCustomData(L"k", L"v"));
        EXPECT_FALSE(ZelkClientUtil::LogAction(L"Nope", L"File"));
    }
    ZelkClientUtil::SetListener(nullptr);
    // A round tells four records: the send attempt before Open, and the send, diagnostic and miss
    // of Nope. Six or more therefore means that the listener was still called in the second round,
    // after it had thrown in the first.
    EXPECT_GE(calls, 6);
    // In each round Nope sends the pending Open before it misses, with the custom data of that
    // round.
    ASSERT_EQ(Events().size(), 2u);
    EXPECT_NE(Events()[0].second.find(L"\"query\":{\"k\":\"v\"}"), std::wstring::npos);
}

// Inside the listener only the getters and the queries work; every other call does nothing and
// tells nothing.
TEST_F(ListenerTest, CallsFromInsideTheListenerDoNothing)
{
    ZelkClientUtil::SetUserAccount(L"alice");
    int records = 0;
    bool reentered = false;
    std::wstring account;
    ZelkClientUtil::ClientStatus status = ZelkClientUtil::ClientStatus::NotStarted;
    ZelkClientUtil::SetListener([&](const ZelkClientUtil::Record&) {
        ++records;
        // The calls below are made for the first record alone. The count is raised before this
        // line, so a record told by one of them would still be noticed.
        if (reentered) return;
        reentered = true;
        account = ZelkClientUtil::GetUserAccount();
        status = ZelkClientUtil::GetClientStatus();
        EXPECT_FALSE(ZelkClientUtil::GetServerFailure());
        EXPECT_FALSE(ZelkClientUtil::LogAction(L"Save", L"File"));
        ZelkClientUtil::LogCustomData(L"inside", L"x");
        ZelkClientUtil::InsertAnotherActionAndLog(L"Save", L"File", false, {}, {});
        ZelkClientUtil::ReportFaultOnApplicationAbort();
        ZelkClientUtil::SetUserAccount(L"mallory");
        ZelkClientUtil::RegisterShouldBeIngoredAction(L"Open");
        // If this took effect, the remaining records would not arrive and the count would stay
        // below three.
        ZelkClientUtil::SetListener(nullptr);
        // Stop and Start must both be passed over: the session goes on, and one event is all that
        // is sent in the end.
        ZelkClientUtil::Stop();
        ZelkClientUtil::Start();
    });
    EXPECT_FALSE(ZelkClientUtil::LogAction(L"Nope", L"File"));  // three records: send, diagnostic, not done
    EXPECT_EQ(records, 3) << "the listener stays set, and calls inside it told nothing";
    EXPECT_EQ(account, L"alice");
    EXPECT_EQ(status, ZelkClientUtil::ClientStatus::Running);
    ZelkClientUtil::SetListener(nullptr);

    EXPECT_TRUE(ZelkClientUtil::LogAction(L"Open", L"File"));
    ZelkClientUtil::Stop();
    EXPECT_EQ(ZelkClientUtil::GetUserAccount(), L"alice");
    // A Save accepted inside the listener would have added an event, and an ignored Open without
    // custom data would have left none.
    ASSERT_EQ(Events().size(), 1u) << "nothing sent from inside, and Open is not ignored";
    EXPECT_EQ(Events()[0].first, L"Open");
    EXPECT_EQ(Events()[0].second.find(L"inside"), std::wstring::npos);
}

// What the servers, the debugger and the host log receive is the same with a listener and
// without one.
TEST_F(ListenerTest, ASessionIsByteIdenticalWithAndWithoutAListener)
{
    // Touches every kind of record a running client tells: data with no action pending, a value
    // left out, a miss, sends and a server call that fails.
    const auto session = [] {
        ZelkClientUtil::LogCustomData(L"early", L"x");
        ZelkClientUtil::LogAction(L"Open", L"File");
        ZelkClientUtil::LogExtensibleData(L"literal", kelvo::Any(L"text"));
        ZelkClientUtil::LogExtensibleData(L"rooms", kelvo::Any(4));
        ZelkClientUtil::LogAction(L"Roof", L"Draw");
        ZelkClientUtil::LogAction(L"Save", L"File");
        TrackingServerStandIn::SetResult(E_FAIL, L"refused");
        ZelkClientUtil::InsertAnotherActionAndLog(L"Undo", L"Edit", false, {{L"k", L"v"}}, {{L"n", kelvo::Any(2L)}});
        TrackingServerStandIn::SetResult(S_OK);
        ZelkClientUtil::ReportFaultOnApplicationAbort();
        ZelkClientUtil::Stop();
    };
    // Keeps for each argument whether it was null beside its text, so that a null and an empty
    // string count as different.
    struct Received {
        std::vector<std::vector<std::pair<std::wstring, bool>>> calls;
        std::vector<std::wstring> debugger;
        std::vector<std::wstring> hostLog;
    };
    const auto play = [&](bool listen) {
        Received received;
        // The fixture has already started the client for the first run, so this does nothing
        // there; the second run needs it because the session ends with Stop.
        ZelkClientUtil::Start();
        // Removes the Init that just the second Start makes, which would otherwise be a difference
        // between the runs.
        TrackingServerStandIn::ClearCalls();
        m_hostLog.clear();
        {
            test::DebugOutputCapture debugger;
            if (listen) {
                Listening listening;
                session();
                // Guards the comparison: a listener that was told nothing would make the two runs
                // equal without proving anything.
                EXPECT_FALSE(listening.All().empty());
            } else {
                session();
            }
            received.debugger = debugger.Texts();
        }
        for (const auto& call : TrackingServerStandIn::Calls()) {
            received.calls.emplace_back();
            for (const auto& arg : call.args) received.calls.back().emplace_back(arg.text, arg.isNull);
        }
        received.hostLog = m_hostLog;
        return received;
    };
    const Received without = play(false);
    const Received with = play(true);
    EXPECT_EQ(with.calls, without.calls);
    EXPECT_EQ(with.debugger, without.debugger);
    EXPECT_EQ(with.hostLog, without.hostLog);
    // LogEvent for Open, sent by the miss of Roof; LogEvent for Undo, which fails; ReportFault;
    // LogEvent for Save, sent by Stop; and Uninit.
    EXPECT_EQ(without.calls.size(), 5u);
    EXPECT_EQ(without.debugger.size(), 2u);  // the miss, the failed LogEvent
}

// A closed gate is told as its debugger line alone.
TEST(ListenerGateTest, AClosedGateIsToldAsItsDebuggerLine)
{
    // Set before Start, or the gate's record would be missed. This test has no fixture, so the
    // client is not running yet.
    Listening listening;
    ZelkClientUtil::RegisterProductInfo(nullptr);
    ZelkClientUtil::Start();
    EXPECT_FALSE(ZelkClientUtil::LogAction(L"Open", L"File"));
    ZelkClientUtil::ReportFaultOnApplicationAbort();

    // The gate's line and one NotDone for each of the two calls. With the client off there is no
    // send attempt to tell.
    ASSERT_EQ(listening.All().size(), 3u);
    const Told& gate = listening.All()[0];
    EXPECT_EQ(gate.kind, Kind::Diagnostic);
    EXPECT_EQ(gate.call, Call::Start);
    // Not for the host log: a closed gate is no fault.
    EXPECT_EQ(gate.target, ZelkClientUtil::ToDebugger);
    EXPECT_EQ(gate.text, GateClosedNote(false));
    for (const Told& told : {listening.All()[1], listening.All()[2]}) {
        EXPECT_EQ(told.kind, Kind::NotDone);
        EXPECT_EQ(told.reason, Reason::ClientOff);
        // The record carries the status of that moment, so the host learns not just that the
        // client is off but why.
        EXPECT_EQ(told.status, ZelkClientUtil::ClientStatus::GateClosed);
    }
    EXPECT_EQ(listening.All()[2].call, Call::ReportFaultOnApplicationAbort);
}

}  // namespace
}  // namespace zelk
