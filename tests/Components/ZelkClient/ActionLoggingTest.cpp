#include "Platform/Win32/Win32.h"

#include "ClientFixture.h"
#include "DebugOutputCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <stdexcept>
#include <string>

namespace zelk {
namespace {

using Event = std::pair<std::wstring, std::wstring>;

class ActionLoggingTest : public test::StartedClient {};

// The payload's "query" member as written (null, or an object of strings), for short checks.
std::wstring QueryOf(const std::wstring& payload)
{
    // A cheap text search instead of a JSON parse. The object is taken to end at the first closing
    // brace, so the custom data used with this helper must not contain one. L"?" marks a payload
    // without a readable member, which differs from L"null", the answer for an action without
    // custom data.
    const auto begin = payload.find(L"\"query\":");
    if (begin == std::wstring::npos) return L"?";
    // The searched text, quotes and colon included, is 8 units long, so this is the first unit of
    // the value.
    const auto value = begin + 8;
    if (payload.compare(value, 4, L"null") == 0) return L"null";
    const auto end = payload.find(L'}', value);
    return end == std::wstring::npos ? L"?" : payload.substr(value, end + 1 - value);
}

// The insert of Save is sent first, as event 0. Logging Undo then pushes out Open with its custom
// data, as event 1, and Stop sends Undo as event 2. The events thus arrive as Save, Open, Undo
// although Open was logged first.
TEST_F(ActionLoggingTest, AWholeSessionReachesTheServerOneBehindWithInsertsAtOnce)
{
    EXPECT_TRUE(ZelkClientUtil::LogAction(L"Open", L"File"));
    ZelkClientUtil::LogCustomData(L"doc", L"a.plan");
    ZelkClientUtil::InsertAnotherActionAndLog(L"Save", L"File", false, {{L"k\n", L"v\n"}}, {{L"size", kelvo::Any(3)}});
    EXPECT_TRUE(ZelkClientUtil::LogAction(L"Undo", L"Edit"));
    EXPECT_EQ(2u, Events().size()) << "Undo is pending";
    // Stop has to come before the events are read again, because it is what sends the last pending
    // action.
    ZelkClientUtil::Stop();

    const auto events = Events();
    ASSERT_EQ(3u, events.size());
    EXPECT_EQ(L"Save", events[0].first);
    EXPECT_EQ(L"{\"k\\n\":\"v\\n\"}", QueryOf(events[0].second)) << "inserted custom data keep their line feeds";
    EXPECT_NE(std::wstring::npos, events[0].second.find(L"\"size\":3")) << "and their extensible data go too";
    EXPECT_EQ(L"Open", events[1].first);
    EXPECT_EQ(L"{\"doc\":\"a.plan\"}", QueryOf(events[1].second));
    EXPECT_EQ(L"Undo", events[2].first);
    // Undo had nothing attached. The data of Open went with Open and did not carry over to the
    // next action.
    EXPECT_EQ(L"null", QueryOf(events[2].second));
    // The closing call to the server must follow the last event, or Undo would be sent to a server
    // already shut down.
    EXPECT_EQ(standins::TrackingCall::Kind::Uninit, standins::TrackingServerStandIn::Calls().back().kind);
}

TEST_F(ActionLoggingTest, AMissSendsThePreviousActionWritesTheDiagnosticAndLeavesNothingPending)
{
    test::DebugOutputCapture debugOutput;
    ASSERT_TRUE(ZelkClientUtil::LogAction(L"Open", L"File"));
    // Even a failed lookup ends the wait of the action before it: Open is sent here. Nothing takes
    // its place, so data attached afterwards cannot end up on Open by mistake.
    EXPECT_FALSE(ZelkClientUtil::LogAction(L"New\nName", L"Gr\noup"));
    ASSERT_EQ(1u, Events().size());
    EXPECT_TRUE(ZelkClientTestAccess::PendingAction().IsEmpty());

    // The diagnostic quotes the normalised texts, "New#Name" and "Gr#oup", as these are what was
    // looked up. Both sentences form a single log entry with line feeds inside, and the same text
    // goes to the debug output.
    const std::wstring expected =
        L"When log by ZelkClient, we didn't find fnCode of {name:\"New#Name\", group: \"Gr#oup\"}.\n"
        L"Please add one item in data\\ZelkActionTable.json.Anything not clear please contact "
        ZELK_MAINTAINER_CONTACT_1_TEXT L" or " ZELK_MAINTAINER_CONTACT_2_TEXT L".\n";
    ASSERT_EQ(1u, m_hostLog.size());
    EXPECT_EQ(expected, m_hostLog[0]);
    EXPECT_EQ(std::vector<std::wstring>{expected}, debugOutput.Texts());

    ZelkClientUtil::Stop();
    EXPECT_EQ(1u, Events().size()) << "Stop finds nothing to send";
}

TEST_F(ActionLoggingTest, RemapRecordsTheMappedActionOrWritesItsOwnDiagnostic)
{
    test::DebugOutputCapture debugOutput;
    // For a remap the first text is the internal name and the group plays no part in the lookup.
    // The pending action takes its code, name and group from the table's target, here 11, Open and
    // File.
    EXPECT_TRUE(ZelkClientUtil::LogAction(L"int.open", L"any group", true));
    const auto& pending = ZelkClientTestAccess::PendingAction();
    EXPECT_EQ(11u, pending.code);
    EXPECT_EQ(L"Open", pending.name);
    EXPECT_EQ(L"File", pending.group);

    EXPECT_TRUE(ZelkClientUtil::LogAction(L"int\nx", L"", true)) << "the internal name is normalised";
    // This miss still sends X, which the call before left pending, so the events below are Open
    // and X. The diagnostic names the internal name alone, which is why the group text passed here
    // must not appear in it.
    EXPECT_FALSE(ZelkClientUtil::LogAction(L"int.\nnone", L"not quoted", true));
    const std::wstring expected =
        L"When log by ZelkClient, we tried to replace \"int.#none\" but not find candidate item in lookup table.\n"
        L"Please add one remap_item in data\\ZelkActionTable.json.Anything not clear please contact "
        ZELK_MAINTAINER_CONTACT_1_TEXT L" or " ZELK_MAINTAINER_CONTACT_2_TEXT L".\n";
    ASSERT_EQ(1u, m_hostLog.size());
    EXPECT_EQ(expected, m_hostLog[0]);
    EXPECT_EQ(std::vector<std::wstring>{expected}, debugOutput.Texts());

    const auto events = Events();
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ(L"Open", events[0].first);
    EXPECT_EQ(L"X", events[1].first);
}

TEST_F(ActionLoggingTest, NamesWithLineFeedsAreLookedUpAndRecordedNormalised)
{
    EXPECT_TRUE(ZelkClientUtil::LogAction(L"Two\nLines", L"G\n1"));
    EXPECT_EQ(L"Two#Lines", ZelkClientTestAccess::PendingAction().name);
    EXPECT_EQ(4u, ZelkClientTestAccess::PendingAction().code);
}

// A line feed in either text, as the host passes it to each call that looks an action up, or as
// a remap's target holds it: looked up and recorded as "#".
TEST_F(ActionLoggingTest, LineFeedsInEitherTextAreLookedUpAndRecordedAsHashes)
{
    struct Case {
        const wchar_t* name;
        const wchar_t* group;
        bool remap;
        uint64_t code;
        const wchar_t* recordedName;
        const wchar_t* recordedGroup;
    };
    // Code 0 marks a miss, and the recorded texts are then null. "\nOpen" becomes "#Open" and
    // "File\n" becomes "File#", neither of which the table holds, so a line feed is replaced and
    // not stripped. In the last row the line feeds come from the remap's target.
    const Case cases[] = {
        {L"Two\nLines", L"G\n1", false, 4, L"Two#Lines", L"G#1"},
        {L"Two\nLines", L"G#1", false, 4, L"Two#Lines", L"G#1"},
        {L"Two#Lines", L"G\n1", false, 4, L"Two#Lines", L"G#1"},
        {L"\nOpen", L"File", false, 0, nullptr, nullptr},
        {L"Open", L"File\n", false, 0, nullptr, nullptr},
        {L"int\nx", L"g\n", true, 12, L"X", L"Y"},
        {L"int.lines", L"", true, 13, L"R#Name#", L"R#Group"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.remap ? "remap " : "") << c.name << " / " << c.group);
        EXPECT_EQ(c.code != 0, ZelkClientUtil::LogAction(c.name, c.group, c.remap));
        // A LogAction also sends what the previous row left pending. Those calls are dropped here
        // so that the events counted below come from this row's insert.
        standins::TrackingServerStandIn::ClearCalls();
        const auto& pending = ZelkClientTestAccess::PendingAction();
        EXPECT_EQ(c.code, pending.code);
        // The recorded texts of a miss are null pointers, and comparing a std::wstring with one is
        // undefined, so the code chooses the empty string first.
        EXPECT_EQ(c.code ? c.recordedName : L"", pending.name);
        EXPECT_EQ(c.code ? c.recordedGroup : L"", pending.group);

        // An insert goes out at once, the pending action stays.
        ZelkClientUtil::InsertAnotherActionAndLog(c.name, c.group, c.remap, {}, {});
        const auto events = Events();
        ASSERT_EQ(c.code ? 1u : 0u, events.size());
        if (!c.code) continue;
        EXPECT_EQ(c.recordedName, events[0].first);
        // The three members stand next to one another in the payload, so one search proves that
        // code, group and name belong to the same action.
        EXPECT_NE(std::wstring::npos, events[0].second.find(L"\"fncode\":" + std::to_wstring(c.code) +
                                                            L",\"fngroup\":\"" + c.recordedGroup +
                                                            L"\",\"fnname\":\"" + c.recordedName + L"\""))
            << events[0].second;
        EXPECT_EQ(c.recordedName, ZelkClientTestAccess::PendingAction().name);
    }
}

// Only a name equal to an ignored one, unit for unit, is held back: not one of the same length,
// a prefix, an extension or another case.
TEST_F(ActionLoggingTest, TheIgnoreListHoldsBackOnlyTheNameItself)
{
    // Names are normalised on registration, so "Open\n" is kept as "Open#" and does not match
    // "Open". The empty name must not act as a wildcard either.
    for (const wchar_t* other : {L"Opex", L"Xpen", L"Ope", L"OpenX", L"open", L"", L"Open\n"})
        ZelkClientUtil::RegisterShouldBeIngoredAction(other);
    ASSERT_TRUE(ZelkClientUtil::LogAction(L"Open", L"File"));
    ASSERT_TRUE(ZelkClientUtil::LogAction(L"Save", L"File"));
    // By now the first Open has been sent and Save is pending. The second Open is logged after
    // this registration and is dropped when the second Save would have pushed it out; that Save
    // goes with Stop.
    ZelkClientUtil::RegisterShouldBeIngoredAction(L"Open");
    ASSERT_TRUE(ZelkClientUtil::LogAction(L"Open", L"File"));
    ASSERT_TRUE(ZelkClientUtil::LogAction(L"Save", L"File"));
    ZelkClientUtil::Stop();

    const auto events = Events();
    ASSERT_EQ(3u, events.size());
    EXPECT_EQ(L"Open", events[0].first) << "no ignored name is \"Open\"";
    EXPECT_EQ(L"Save", events[1].first);
    EXPECT_EQ(L"Save", events[2].first) << "the second \"Open\", now ignored, stays unsent";
}

TEST_F(ActionLoggingTest, IgnoredActionsGoOnlyWithCustomData)
{
    ZelkClientUtil::RegisterShouldBeIngoredAction(L"Open");
    ZelkClientUtil::RegisterShouldBeIngoredAction(L"Two\nLines");
    ZelkClientUtil::RegisterShouldBeIngoredAction(L"Open");
    ZelkClientUtil::RegisterShouldBeIngoredAction(L"");
    // The list keeps the order of registration, repeats and the empty name, and holds the
    // normalised form of names with line feeds.
    EXPECT_EQ((std::vector<std::wstring>{L"Open", L"Two#Lines", L"Open", L""}),
              ZelkClientTestAccess::IgnoredActionNames());

    EXPECT_TRUE(ZelkClientUtil::LogAction(L"Open", L"File")) << "the lookup is not affected";
    // Whether an ignored action is held back is decided when it would be sent, as data may still
    // arrive until then. Extensible data do not save it; custom data do, as the next two actions
    // show.
    ZelkClientUtil::LogExtensibleData(L"e", kelvo::Any(1));
    EXPECT_TRUE(ZelkClientUtil::LogAction(L"Two#Lines", L"G#1"));
    ZelkClientUtil::LogCustomData(L"k", L"v");
    EXPECT_TRUE(ZelkClientUtil::LogAction(L"Open", L"File"));
    ZelkClientUtil::LogCustomData(L"k", L"v");
    ZelkClientUtil::Stop();

    const auto events = Events();
    ASSERT_EQ(2u, events.size()) << "the first Open, with only extensible data, stays unsent";
    EXPECT_EQ(L"Two#Lines", events[0].first);
    EXPECT_EQ(L"Open", events[1].first);
}

TEST_F(ActionLoggingTest, DataCallsRecordWhenThePredicateAllows)
{
    ASSERT_TRUE(ZelkClientUtil::LogAction(L"Open", L"File"));
    int calls = 0;
    ZelkClientUtil::LogCustomData(L"no", L"1", [&] { ++calls; return false; });
    ZelkClientUtil::LogCustomData(L"yes", L"2", [&] { ++calls; return true; });
    // A call without a predicate, or with an empty std::function as in the last call below, counts
    // as allowed. The empty one must not be invoked, since that would throw
    // std::bad_function_call.
    ZelkClientUtil::LogCustomData(L"empty", L"3");
    ZelkClientUtil::LogExtensibleData(L"xno", kelvo::Any(1), [&] { ++calls; return false; });
    ZelkClientUtil::LogExtensibleData(L"xyes", kelvo::Any(2), [&] { ++calls; return true; });
    ZelkClientUtil::LogExtensibleData(L"xempty", kelvo::Any(3), std::function<bool()>());
    EXPECT_EQ(4, calls) << "each predicate runs exactly once";

    const auto& pending = ZelkClientTestAccess::PendingAction();
    EXPECT_EQ((std::map<std::wstring, std::wstring>{{L"empty", L"3"}, {L"yes", L"2"}}), pending.customData);
    EXPECT_EQ(2u, pending.extensibleData.size());
    EXPECT_EQ(1u, pending.extensibleData.count(L"xyes"));
    EXPECT_EQ(1u, pending.extensibleData.count(L"xempty"));
}

TEST_F(ActionLoggingTest, AThrowingPredicateReachesTheCallerAndRecordsNothing)
{
    ASSERT_TRUE(ZelkClientUtil::LogAction(L"Open", L"File"));
    // The token counts the copies of the predicates. Each lambda holds a reference for as long as
    // a copy of it lives, so a count of 1 after both calls proves that unwinding destroyed them
    // all.
    auto token = std::make_shared<int>(0);
    EXPECT_THROW(ZelkClientUtil::LogCustomData(L"k", L"v", [token]() -> bool { throw std::runtime_error("host"); }),
                 std::runtime_error);
    EXPECT_THROW(ZelkClientUtil::LogExtensibleData(L"k", kelvo::Any(1),
                                                   [token]() -> bool { throw std::runtime_error("host"); }),
                 std::runtime_error);
    EXPECT_EQ(1, token.use_count()) << "the predicates were not kept";
    EXPECT_TRUE(ZelkClientTestAccess::PendingAction().customData.empty());
    EXPECT_TRUE(ZelkClientTestAccess::PendingAction().extensibleData.empty());
}

TEST_F(ActionLoggingTest, CustomDataLineFeedsBecomeHashes)
{
    ASSERT_TRUE(ZelkClientUtil::LogAction(L"Open", L"File"));
    ZelkClientUtil::LogCustomData(L"k\ney", L"line1\nline2");
    // In extensible data the key alone is normalised. The value keeps its line feed, which the
    // payload then shows as the JSON escape \n, whereas custom data have both key and value
    // changed.
    ZelkClientUtil::LogExtensibleData(L"x\n", kelvo::Any(std::wstring(L"a\nb")));
    ZelkClientUtil::Stop();
    const auto events = Events();
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(L"{\"k#ey\":\"line1#line2\"}", QueryOf(events[0].second));
    EXPECT_NE(std::wstring::npos, events[0].second.find(L"\"x#\":\"a\\nb\"")) << events[0].second;
}

TEST_F(ActionLoggingTest, DataAttachedWhileNothingIsPendingIsDropped)
{
    // Nothing is pending yet, so this has no action to attach to. Had it been held for the next
    // one, the query of Open would show it instead of null.
    ZelkClientUtil::LogCustomData(L"early", L"1");
    ASSERT_TRUE(ZelkClientUtil::LogAction(L"Open", L"File"));
    ZelkClientUtil::Stop();
    const auto events = Events();
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(L"null", QueryOf(events[0].second));
}

TEST_F(ActionLoggingTest, AnInsertThatMissesLeavesThePendingActionPending)
{
    ASSERT_TRUE(ZelkClientUtil::LogAction(L"Open", L"File"));
    ZelkClientUtil::LogCustomData(L"k", L"v");
    ZelkClientUtil::InsertAnotherActionAndLog(L"Nope", L"File", false, {}, {});
    ZelkClientUtil::InsertAnotherActionAndLog(L"int.nope", L"File", true, {}, {});
    // Unlike a LogAction that misses, an insert that misses does not push out the pending action,
    // and its custom data stay attached.
    EXPECT_TRUE(Events().empty());
    ASSERT_EQ(2u, m_hostLog.size());
    EXPECT_EQ(0u, m_hostLog[0].find(L"When log by ZelkClient, we didn't find fnCode of {name:\"Nope\", group: \"File\"}."));
    EXPECT_EQ(0u, m_hostLog[1].find(L"When log by ZelkClient, we tried to replace \"int.nope\" but"));
    EXPECT_EQ(1u, ZelkClientTestAccess::PendingAction().customData.size());
}

TEST_F(ActionLoggingTest, InsertedActionsFollowTheIgnoreRuleAndTheRemapTable)
{
    ZelkClientUtil::RegisterShouldBeIngoredAction(L"Open");
    // Ignored and carrying extensible data alone, this insert is not sent. The next one resolves
    // to the same name through the remap table, and its custom data let it through.
    ZelkClientUtil::InsertAnotherActionAndLog(L"Open", L"File", false, {}, {{L"e", kelvo::Any(1)}});
    ZelkClientUtil::InsertAnotherActionAndLog(L"int.open", L"ignored", true, {{L"k", L"v"}}, {{L"e", kelvo::Any(2)}});
    const auto events = Events();
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(L"Open", events[0].first);
    // Extensible data are members of the payload itself, beside the code, while custom data go
    // into the query object.
    EXPECT_NE(std::wstring::npos, events[0].second.find(L"\"e\":2,\"fncode\":11,\"fngroup\":\"File\""));
}

// Everything before Start, and after Stop, is a no-op that asks nobody anything.
TEST(ActionLoggingOffTest, NothingHappensWhileTheClientIsStopped)
{
    test::ScopedTrackingServer registration;
    int predicateCalls = 0;
    const auto predicate = [&] { ++predicateCalls; return true; };
    // Run once before the first Start and once after Stop, so that a client that has never run and
    // one that has been shut down are held to the same rule. The predicate count covers both
    // rounds.
    const auto everyCall = [&] {
        EXPECT_FALSE(ZelkClientUtil::LogAction(L"Open", L"File"));
        ZelkClientUtil::LogCustomData(L"k", L"v", predicate);
        ZelkClientUtil::LogExtensibleData(L"k", kelvo::Any(1), predicate);
        ZelkClientUtil::InsertAnotherActionAndLog(L"Open", L"File", false, {{L"k", L"v"}}, {});
        ZelkClientUtil::ReportFaultOnApplicationAbort();
    };
    everyCall();

    test::TempFolder folder;
    test::FakeProductInfo product;
    product.actionTableFileName = folder.Write("table.json", test::kSessionTable);
    ZelkClientUtil::RegisterProductInfo(&product);
    ZelkClientUtil::Start();
    ASSERT_TRUE(ZelkClientTestAccess::ClientInitialized());
    ZelkClientUtil::Stop();
    // Start and Stop make server calls of their own. With these cleared, the empty list checked
    // below speaks for the round after Stop.
    standins::TrackingServerStandIn::ClearCalls();
    everyCall();
    // The product is a local registered by its address, so it is withdrawn before it goes out of
    // scope.
    ZelkClientUtil::RegisterProductInfo(nullptr);

    EXPECT_EQ(0, predicateCalls);
    EXPECT_TRUE(standins::TrackingServerStandIn::Calls().empty());
    EXPECT_TRUE(ZelkClientTestAccess::PendingAction().customData.empty());
    EXPECT_EQ(0, product.extraLogFilesQueries);
}

// A new-handler is a plain function pointer and cannot capture anything, so its count lives
// outside the test.
int s_hostHandlerCalls = 0;
void HostHandler() { ++s_hostHandlerCalls; }

// The platform's log may hold its locks while the diagnostic is written; the handler must not
// write its own line through the same log then, but still pass on to the host's handler.
TEST_F(ActionLoggingTest, AnExhaustionInsideTheDiagnosticSkipsTheHandlersLogLine)
{
    std::set_new_handler(HostHandler);
    // The fixture has already started the client, and the line above put the host's handler in
    // place of the current one. Starting again installs the client's handler on top, so
    // std::get_new_handler() below returns the client's, which passes on to HostHandler.
    ZelkClientUtil::Start();  // a second Start saves the host's handler
    const kelvo::standin::ListenerId exhaust =
        kelvo::standin::AddLogListener([](kelvo::LogTypeOfLogManager, const std::wstring& text) {
            // Calls the handler directly, at the moment the diagnostic is being logged, to imitate
            // an allocation that fails there. The test on the text keeps other log lines from
            // setting it off.
            if (text.find(L"didn't find fnCode") != std::wstring::npos) std::get_new_handler()();
        });
    EXPECT_FALSE(ZelkClientUtil::LogAction(L"Roof", L"Draw"));
    kelvo::standin::RemoveLogListener(exhaust);

    EXPECT_EQ(1, s_hostHandlerCalls);
    for (const std::wstring& line : m_hostLog) EXPECT_NE(L"Out_Of_Memory", line);
    // The same handler outside the diagnostic: it passes on to the host again, making two calls,
    // and this time writes its line. This shows that the suppression ends with the diagnostic.
    std::get_new_handler()();
    EXPECT_EQ(2, s_hostHandlerCalls);
    EXPECT_EQ(L"Out_Of_Memory", m_hostLog.back()) << "outside the diagnostic the line is written";
}

}  // namespace
}  // namespace zelk

namespace zelk {
namespace {

// A table of its own: texts of runs of line feeds, and texts a lone surrogate becomes on its way
// through UTF-8 (U+FFFD).
class OddTextsTest : public test::StartedClient {
protected:
    const char* Table() const override
    {
        return R"({
  "items": [
    {"name": "A##B", "group": "##", "code": 31},
    {"name": "Lone\ufffd", "group": "G\ufffd", "code": 32}
  ],
  "remap_items": [
    {"internal_name": "int\ufffd", "name": "R", "group": "RG", "code": 33}
  ]
})";
    }
};

std::wstring With(const wchar_t* text, wchar_t unit, const wchar_t* after = L"")
{
    return std::wstring(text) + unit + after;
}

// Each line feed of a run becomes its own "#"; each lone surrogate, high or low, is looked up as
// U+FFFD is in the table, and the action is recorded under the host's own texts (for a remap,
// under the table's target).
TEST_F(OddTextsTest, RunsOfLineFeedsAndLoneSurrogatesAreLookedUpAsTheTableHoldsThem)
{
    const struct {
        const char* what;
        // Owned strings and not pointers, since With() returns temporaries that would be gone once
        // the array is built.
        std::wstring name;
        std::wstring group;
        bool remap;
        uint64_t code;  // 0: a miss
        std::wstring recordedName;
        std::wstring recordedGroup;
    } cases[] = {
        {"adjacent line feeds", L"A\n\nB", L"\n\n", false, 31, L"A##B", L"##"},
        {"one line feed short", L"A\nB", L"\n\n", false, 0, L"", L""},
        {"lowest low surrogate", With(L"Lone", 0xDC00), With(L"G", 0xDC00), false, 32, With(L"Lone", 0xDC00),
         With(L"G", 0xDC00)},
        {"highest low surrogate", With(L"Lone", 0xDFFF), With(L"G", 0xDFFF), false, 32, With(L"Lone", 0xDFFF),
         With(L"G", 0xDFFF)},
        {"high surrogate", With(L"Lone", 0xDBFF), With(L"G", 0xD800), false, 32, With(L"Lone", 0xDBFF),
         With(L"G", 0xD800)},
        {"a character after the surrogates", With(L"Lone", 0xE000), With(L"G", 0xDC00), false, 0, L"", L""},
        {"a remap's low surrogate", With(L"int", 0xDC00), L"", true, 33, L"R", L"RG"},
        {"a remap's high surrogate", With(L"int", 0xD800), L"", true, 33, L"R", L"RG"},
    };
    // Take "Lone" followed by 0xDC00: it is looked up as "Lone" with U+FFFD and finds code 32, yet
    // the pending name keeps 0xDC00. 0xE000 is the first unit past the surrogates and a character
    // in its own right, so it is not replaced and the lookup misses. A miss leaves code 0 and
    // empty texts, whatever the row before had left pending.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.code != 0, ZelkClientUtil::LogAction(c.name, c.group, c.remap));
        const auto& pending = ZelkClientTestAccess::PendingAction();
        EXPECT_EQ(c.code, pending.code);
        EXPECT_EQ(c.recordedName, pending.name);
        EXPECT_EQ(c.recordedGroup, pending.group);
    }
}

}  // namespace
}  // namespace zelk
