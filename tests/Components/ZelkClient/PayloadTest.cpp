/*
 * Runs actions through the client's send step against a recording COM server and compares what
 * arrives with exact expected text. The fixture creates the server and hands it to the client, a
 * case builds an action, LogByZelkClient sends it, and the recorded call supplies the name and the
 * one-line JSON payload. The table covers the payload's members, their order, their replacement
 * and their escaping. The plain fixture tests cover which actions are sent, what a failing server
 * changes, and that building a payload has no side effects.
 */
#include "Platform/Win32/Win32.h"

#include "TrackingServerFixture.h"
#include "ZelkClientTestAccess.h"
#include "ZelkClientUtil.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

namespace zelk {
namespace {

using Action = ZelkClientUtil::Action;
using standins::TrackingCall;
using standins::TrackingServerStandIn;

std::wstring Ascii(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// A started client as far as the send step is concerned: the recording server is the tracking
// server and the client counts as initialised.
class SendStepTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CLSID clsid{};
        ASSERT_HR(S_OK, CLSIDFromProgID(kTrackingServerProgId, &clsid));
        ASSERT_HR(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_ITrackingServer, m_server.PutVoid()));
        ZelkClientTestAccess::UseTrackingServer(m_server.Get(), true);
    }
    // The client is detached here because googletest runs TearDown before the fixture's
    // destructor, which is where m_server lets go of its reference.
    void TearDown() override { ZelkClientTestAccess::UseTrackingServer(nullptr, false); }

    static std::vector<TrackingCall> Events() { return TrackingServerStandIn::Calls(); }

    // The payload of the one event that was sent.
    static std::wstring OnlyPayload()
    {
        const auto calls = Events();
        EXPECT_EQ(1u, calls.size());
        // ASSERT_* cannot be used in a function that returns a value, so the count is reported
        // above and this guard keeps the indexing in range. The empty text then fails the caller's
        // comparison as well.
        if (calls.size() != 1 || calls[0].args.size() != 2) return {};
        EXPECT_EQ(TrackingCall::Kind::LogEvent, calls[0].kind);
        return calls[0].args[1].text;
    }

    // Declared before m_server, so it is constructed first and destroyed last: the registration
    // outlives the server reference.
    test::ScopedTrackingServer m_registration;
    ComPtr<ITrackingServer> m_server;
};

// The default code 7 and the two texts reappear in the payloads as "fncode":7, "fnname":"Open" and
// "fngroup":"File".
Action OpenFile(uint64_t code = 7)
{
    Action action;
    action.Fill(code, L"Open", L"File");
    return action;
}

struct PayloadCase {
    const char* name;
    // Deferred because the table is built during static initialisation. The setters and the Action
    // run only inside the test body, after SetUp has attached the server.
    std::function<Action()> setUp;
    std::string expected;
};

// googletest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const PayloadCase& c, std::ostream* out) { *out << c.name; }

// The parameter interface is added here rather than in SendStepTest, so that the TEST_F tests
// below can use the same fixture without a parameter.
class PayloadTest : public SendStepTest, public ::testing::WithParamInterface<PayloadCase> {};

TEST_P(PayloadTest, IsTheExactOneLineText)
{
    const Action action = GetParam().setUp();
    EXPECT_TRUE(ZelkClientTestAccess::LogByZelkClient(action));
    EXPECT_EQ(Ascii(GetParam().expected), OnlyPayload());
    const auto calls = Events();
    if (!calls.empty()) {
        EXPECT_EQ(action.name, calls[0].args[0].text) << "the name goes as stored";
    }
}

// Unset texts appear as empty strings and a missing query as null, but "dognum" is absent until a
// device number is set.
const PayloadCase kPayloadCases[] = {
    {"Defaults", [] { return OpenFile(); },
     R"({"account":"","appname":"AppDrav","fncode":7,"fngroup":"File","fnname":"Open","gid":"","pcode":"-108000",)"
     R"("prjname":"","projectid":"","query":null,"ver":"B1"})"},
    {"EveryAttributeSet",
     [] {
         ZelkClientTestAccess::SetProductAttributes(L"Designer", L"2.0", L"P100");
         ZelkClientUtil::SetGlobalId("g-1");
         ZelkClientUtil::SetUserAccount(L"alice");
         ZelkClientUtil::SetDeviceNum(L"D42");
         ZelkClientUtil::SetProjectId(L"P7");
         ZelkClientUtil::SetProjectName(L"House");
         // The token has no counterpart in the expected text, so this line proves that setting it
         // leaves the payload alone.
         ZelkClientUtil::SetCloudTextureLibToken(L"not sent");
         // 18446744073709551615 is 2^64 - 1. A signed conversion would write -1 and a double would
         // lose digits, so the code has to stay an unsigned 64-bit integer.
         return OpenFile(18446744073709551615u);
     },
     R"({"account":"alice","appname":"Designer","dognum":"D42","fncode":18446744073709551615,"fngroup":"File",)"
     R"("fnname":"Open","gid":"g-1","pcode":"P100","prjname":"House","projectid":"P7","query":null,"ver":"2.0"})"},
    {"CodeZeroWithAName", [] { return OpenFile(0); },
     R"({"account":"","appname":"AppDrav","fncode":0,"fngroup":"File","fnname":"Open","gid":"","pcode":"-108000",)"
     R"("prjname":"","projectid":"","query":null,"ver":"B1"})"},
    {"CustomDataAsQueryObjectInKeyOrder",
     [] {
         Action action = OpenFile();
         action.AddCustomData(L"b", L"2");
         // Added after "b" yet written before it. The line feed in a custom value becomes '#',
         // giving "1#", whereas the extensible text "w\nx" in the next case keeps its line feed as
         // an escape.
         action.AddCustomData(L"a", L"1\n");
         return action;
     },
     R"({"account":"","appname":"AppDrav","fncode":7,"fngroup":"File","fnname":"Open","gid":"","pcode":"-108000",)"
     R"("prjname":"","projectid":"","query":{"a":"1#","b":"2"},"ver":"B1"})"},
    {"EachExtensibleTypeAndTheUnwritableOnes",
     [] {
         Action action = OpenFile();
         action.AddExtensibleData(L"xint", kelvo::Any(7));
         action.AddExtensibleData(L"xdouble", kelvo::Any(1.5));
         action.AddExtensibleData(L"xbool", kelvo::Any(false));
         action.AddExtensibleData(L"xwide", kelvo::Any(std::wstring(L"w\nx")));
         action.AddExtensibleData(L"xnarrow", kelvo::Any(std::string("n")));
         // From here on the values are of kinds that are not written: their keys are missing from
         // the expected text, and the action is still sent with the other five.
         action.AddExtensibleData(L"xint64", kelvo::Any(int64_t{7}));
         action.AddExtensibleData(L"xfloat", kelvo::Any(1.5f));
         action.AddExtensibleData(L"xempty", kelvo::Any());
         action.AddExtensibleData(L"xliteral", kelvo::Any(L"a pointer, not a string"));
         return action;
     },
     R"({"account":"","appname":"AppDrav","fncode":7,"fngroup":"File","fnname":"Open","gid":"","pcode":"-108000",)"
     R"("prjname":"","projectid":"","query":null,"ver":"B1","xbool":false,"xdouble":1.5,"xint":7,"xnarrow":"n",)"
     R"("xwide":"w\nx"})"},
    {"ExtensibleKeyReplacesAFixedMember",
     [] {
         Action action = OpenFile();
         // The extensible value takes over the member, type included: "fncode" turns from a number
         // into a string and "ver" into a boolean, with no second member of either name.
         action.AddExtensibleData(L"fncode", kelvo::Any(std::wstring(L"x")));
         action.AddExtensibleData(L"ver", kelvo::Any(true));
         return action;
     },
     R"({"account":"","appname":"AppDrav","fncode":"x","fngroup":"File","fnname":"Open","gid":"","pcode":"-108000",)"
     R"("prjname":"","projectid":"","query":null,"ver":true})"},
    {"ExtensibleQueryNeverReachesThePayload",
     [] {
         Action action = OpenFile();
         // Unlike "fncode" and "ver" above, "query" cannot be taken over: it stays null even
         // though this action has no custom data to fill it.
         action.AddExtensibleData(L"query", kelvo::Any(1));
         return action;
     },
     R"({"account":"","appname":"AppDrav","fncode":7,"fngroup":"File","fnname":"Open","gid":"","pcode":"-108000",)"
     R"("prjname":"","projectid":"","query":null,"ver":"B1"})"},
    {"MembersInByteOrderOfTheirNames",
     [] {
         // Upper case sorts first, as 'B' is 0x42 and 'a' is 0x61; "ab" precedes "account" because
         // 'b' is below 'c'. The query object follows the same rule, and its empty values are
         // kept.
         Action action = OpenFile();
         action.AddExtensibleData(L"ab", kelvo::Any(3));
         action.AddExtensibleData(L"a", kelvo::Any(2));
         action.AddExtensibleData(L"B", kelvo::Any(1));
         action.AddCustomData(L"z", L"");
         action.AddCustomData(L"Z", L"");
         return action;
     },
     R"({"B":1,"a":2,"ab":3,"account":"","appname":"AppDrav","fncode":7,"fngroup":"File","fnname":"Open","gid":"",)"
     R"("pcode":"-108000","prjname":"","projectid":"","query":{"Z":"","z":""},"ver":"B1"})"},
    {"NonAsciiText",
     [] {
         ZelkClientUtil::SetProjectName(L"\u623F\u5B50 caf\u00E9");
         ZelkClientUtil::SetGlobalId("\xE2\x82\xAC");
         Action action;
         action.Fill(1, L"\u6253\u5F00", L"\U0001F600");
         return action;
     },
     R"({"account":"","appname":"AppDrav","fncode":1,"fngroup":"\ud83d\ude00","fnname":"\u6253\u5f00",)"
     R"("gid":"\u20ac","pcode":"-108000","prjname":"\u623f\u5b50 caf\u00e9","projectid":"","query":null,"ver":"B1"})"},
    // A bad lead byte must not swallow the quote or backslash after it: each invalid sequence
    // is one U+FFFD, valid text beside it unchanged.
    {"InvalidUtf8InTheEightBitTexts",
     [] {
         ZelkClientUtil::SetGlobalId("a\xC3\"b");
         Action action = OpenFile();
         action.AddExtensibleData(L"bad", kelvo::Any(std::string("x\xE2\\y")));
         action.AddExtensibleData(L"cut", kelvo::Any(std::string("caf\xC3\xA9 \xF0\x9F\x98")));
         action.AddExtensibleData(L"lone", kelvo::Any(std::string("\x80\xBF\xFF")));
         return action;
     },
     R"({"account":"","appname":"AppDrav","bad":"x\ufffd\\y","cut":"caf\u00e9 \ufffd","fncode":7,"fngroup":"File",)"
     R"("fnname":"Open","gid":"a\ufffd\"b","lone":"\ufffd\ufffd\ufffd","pcode":"-108000","prjname":"","projectid":"",)"
     R"("query":null,"ver":"B1"})"},
};

// The generator's result becomes part of the test name, so each PayloadCase::name must be unique
// and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, PayloadTest, ::testing::ValuesIn(kPayloadCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(SendStepTest, SkipsEmptyActionsAndIgnoredNamesWithoutCustomData)
{
    ZelkClientTestAccess::IgnoredActionNames().push_back(L"Open");

    // Never filled, so it has no name or code, and custom data do not rescue it. A zero code alone
    // is not enough to be skipped, as CodeZeroWithAName shows.
    Action empty;
    empty.AddCustomData(L"k", L"v");
    EXPECT_FALSE(ZelkClientTestAccess::LogByZelkClient(empty));

    Action ignored = OpenFile();
    ignored.AddExtensibleData(L"e", kelvo::Any(1));
    EXPECT_FALSE(ZelkClientTestAccess::LogByZelkClient(ignored)) << "extensible data do not count";
    EXPECT_TRUE(Events().empty());

    Action otherCase;
    otherCase.Fill(7, L"open", L"File");
    EXPECT_TRUE(ZelkClientTestAccess::LogByZelkClient(otherCase)) << "the match is case-sensitive";

    // The same action that was refused above now goes, so the custom entry is the only difference
    // between the two results.
    ignored.AddCustomData(L"k", L"v");
    EXPECT_TRUE(ZelkClientTestAccess::LogByZelkClient(ignored)) << "custom data make it go";

    const auto calls = Events();
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ(L"open", calls[0].args[0].text);
    EXPECT_EQ(L"Open", calls[1].args[0].text);
}

// The return value tells that the event was handed to the server, not that the server accepted it:
// with E_FAIL the result is still true and one call is recorded.
TEST_F(SendStepTest, AFailingServerStillCountsAsSent)
{
    TrackingServerStandIn::SetResult(E_FAIL);
    EXPECT_TRUE(ZelkClientTestAccess::LogByZelkClient(OpenFile()));
    EXPECT_EQ(1u, Events().size());
}

TEST_F(SendStepTest, BuildingThePayloadChangesNothing)
{
    Action action = OpenFile();
    action.AddCustomData(L"k", L"v");
    const std::wstring first = ZelkClientTestAccess::BuildPayload(action);
    // A second build must give identical text, which would fail if the first had consumed or
    // altered the action's data.
    EXPECT_EQ(first, ZelkClientTestAccess::BuildPayload(action));
    EXPECT_EQ(1u, action.customData.size());
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(std::wstring::npos, first.find(L'\n')) << "one line, no line feed at the end";
}

}  // namespace
}  // namespace zelk
