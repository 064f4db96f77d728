/*
 * Drives the C functions against a recording tracking server and checks the statuses, the returned
 * data and the calls that arrive there. One test plays a whole session in a child process written
 * in C and compares its transcript with the same session played through the C++ facade in this
 * process. Both interfaces work on the same client, so several tests act through the C functions
 * and observe or finish through ZelkClientUtil. The last action stays pending until Stop, which is
 * why events are read after it.
 */
#include "Platform/Win32/Win32.h"

#include "ChildProcess.h"
#include "DebugOutputCapture.h"
#include "Components/ZelkClient/ClientFixture.h"
#include "FakeProductInfo.h"
#include "HostLogLines.h"
#include "TestHelpers.h"
#include "TrackingServerFixture.h"
#include "ZelkClientC.h"
#include "ZelkClientUtil.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <new>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

namespace zelk {
namespace {

using standins::TrackingServerStandIn;

// The crash record names the process; Windows' standard output writes line feeds as CR LF.
std::string Comparable(std::string transcript)
{
    transcript = std::regex_replace(transcript, std::regex("\r\n"), "\n");
    // For example "wobry.1234." becomes "wobry.<pid>.". Without this the two transcripts would
    // differ, since they come from two processes.
    return std::regex_replace(transcript, std::regex("wobry\\.[0-9]+\\."), "wobry.<pid>.");
}

size_t Count(const std::string& text, const std::string& what)
{
    size_t count = 0;
    // The search resumes one character after each hit, so overlapping hits count too: "aa" is
    // found twice in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

// The session of CSession.c, through the C++ facade.
std::string CppSessionTranscript()
{
    // Lives until the function returns, so the transcript is still there to be read in the return
    // statement.
    test::ScopedTrackingServer server;
    test::FakeProductInfo product;
    product.extraLogFiles = {L"C:\\logs\\extra one.log", L"/var/log/zelk//two.log"};
    ZelkClientUtil::RegisterProductInfo(&product);
    ZelkClientUtil::SetGlobalId("gid-42");
    ZelkClientUtil::SetUserAccount(L"alice");
    ZelkClientUtil::SetDeviceNum(L"D-4711");
    ZelkClientUtil::SetProjectId(L"prj-7");
    // The UTF-8 escapes are a two-byte, a three-byte and a four-byte character. The last one takes
    // a surrogate pair in UTF-16, so the conversion is tried beyond the basic plane.
    ZelkClientUtil::SetProjectName(test::Wide("Lake house \xC3\xBC \xE2\x82\xAC \xF0\x9F\x8F\xA0"));
    ZelkClientUtil::Start();
    ZelkClientUtil::RegisterShouldBeIngoredAction(L"Undo");

    EXPECT_TRUE(ZelkClientUtil::LogAction(L"Open", L"File"));
    ZelkClientUtil::LogCustomData(L"file", L"lake\nhouse.plan");
    // Counterpart of the C host's Refuse: the predicate answers false, so the entry must be
    // missing from both transcripts.
    ZelkClientUtil::LogCustomData(L"skipped", L"x", [] { return false; });
    ZelkClientUtil::LogExtensibleData(L"rooms", kelvo::Any(4));
    ZelkClientUtil::LogExtensibleData(L"area", kelvo::Any(182.5));
    ZelkClientUtil::LogExtensibleData(L"draft", kelvo::Any(true));
    // The C host passes a lone 0xFF byte here. Its conversion gives U+FFFD, so the facade is
    // handed that character directly to get the same text.
    ZelkClientUtil::LogExtensibleData(L"note", kelvo::Any(std::wstring(L"bad \uFFFD byte")));

    // "Undo" was put on the ignore list above. The answer is still true although the action makes
    // no event.
    EXPECT_TRUE(ZelkClientUtil::LogAction(L"Undo", L"Edit"));
    EXPECT_TRUE(ZelkClientUtil::LogAction(L"cmd.draw.wall", L"ignored", true));
    EXPECT_FALSE(ZelkClientUtil::LogAction(L"Roof", L"Draw"));
    // The C host gives the key "k" twice, first with "v" and then with "v2". A single "v2" here
    // states that the later value must win.
    ZelkClientUtil::InsertAnotherActionAndLog(L"Save", L"File", false, {{L"k", L"v2"}},
                                              {{L"n", kelvo::Any(-7)}, {L"t", kelvo::Any(std::wstring(L"x"))}});
    EXPECT_TRUE(ZelkClientUtil::LogAction(L"Export", L"File"));
    ZelkClientUtil::ReportFaultOnApplicationAbort();
    ZelkClientUtil::Stop();
    // The product was registered by address and is a local, so it is unregistered before it goes
    // out of scope.
    ZelkClientUtil::RegisterProductInfo(nullptr);
    return TrackingServerStandIn::Transcript();
}

TEST(CInterfaceSessionTest, AHostInCSendsExactlyWhatTheCppFacadeSends)
{
    // The C host first: it registers the server's ProgID of its own and removes it again.
    const test::ChildOutput child =
        test::RunAndReadStdout(test::ProgramBesideThisOne(test::Wide(ZELK_C_SESSION_FILE_NAME)), {});
    // The child exits with 1 when one of its own status checks failed. Its output is worth
    // comparing only after a clean exit, so this one stops the test.
    ASSERT_EQ(0, child.exitCode) << child.text;

    const std::string expected = Comparable(CppSessionTranscript());
    EXPECT_EQ(expected, Comparable(child.text));
    // Not two empty sessions: Init, the four events, the crash record and Uninit.
    EXPECT_EQ(1u, Count(expected, " Init(\"Designer\", \"5.2\")"));
    // Six actions are given but four events are expected: "Open", "cmd.draw.wall", "Save" and
    // "Export". "Undo" is ignored and "Roof" is answered with false.
    EXPECT_EQ(4u, Count(expected, " LogEvent("));
    EXPECT_EQ(1u, Count(expected, " ReportFault("));
    EXPECT_EQ(1u, Count(expected, " Uninit()"));
}

class CInterfaceTest : public test::StartedClient {};

// Reads the account back through the C getter, so a test can see whether a refused setter changed
// it.
std::string UserAccount()
{
    char buffer[64];
    size_t needed = 0;
    EXPECT_EQ(ZELK_OK, ZelkClient_GetUserAccount(buffer, sizeof buffer, &needed));
    return buffer;
}

// Runs a table of refused calls on a client that holds known state, then checks that state piece
// by piece: the account, the ignore list, the pending action and the registered product.
TEST_F(CInterfaceTest, BadArgumentsChangeNothing)
{
    // Leaves "Open" pending, so data wrongly accepted from a row below would end up in its event,
    // where the checks at the end look for it.
    ASSERT_EQ(ZELK_OK, ZelkClient_LogAction("Open", "File", 0));
    ASSERT_EQ(ZELK_OK, ZelkClient_SetUserAccount("alice"));
    const size_t ignoredBefore = ZelkClientTestAccess::IgnoredActionNames().size();

    const ZelkValue number{ZELK_VALUE_INT32, {7}};
    ZelkValue unknownType = number;
    unknownType.type = 99;
    ZelkValue nullText{ZELK_VALUE_TEXT, {0}};
    nullText.as.text = nullptr;
    // The first entry is valid and the second is not. A function that added entries while checking
    // them would leave "k" behind, so the whole array has to be checked first. The extensible
    // array does the same with "n".
    const ZelkCustomEntry custom[] = {{"k", "v"}, {"k2", nullptr}};
    const ZelkCustomEntry nullKey[] = {{nullptr, "v"}};
    const ZelkExtensibleEntry extensible[] = {{"n", number}, {"bad", unknownType}};
    const char* nullLog[] = {"one.log", nullptr};
    ZelkProductInfo product{sizeof(ZelkProductInfo), "App", "1", "P", "ZelkActionTable.json", 0, nullptr, 0};
    ZelkProductInfo noName = product;
    noName.applicationName = nullptr;
    ZelkProductInfo missingList = product;
    // Claims one log file while the list pointer is null. A null list is accepted with a count of
    // 0, as in the base product.
    missingList.extraLogFileCount = 1;
    ZelkProductInfo nullInList = product;
    nullInList.extraLogFiles = nullLog;
    nullInList.extraLogFileCount = 2;
    ZelkProductInfo noSize = product;
    noSize.size = 0;
    ZelkProductInfo shortSize = product;
    // The offset of the count is the number of bytes before it, so this size leaves the count
    // outside the struct the caller claims to pass.
    shortSize.size = offsetof(ZelkProductInfo, extraLogFileCount);
    // Zero-initialised, so its size is 0, which Create must refuse even though all functions in it
    // are null.
    ZelkMessagingEvents noSizeEvents{};
    char buffer[8];
    size_t needed = 0;
    ZelkMessagingClient* client = nullptr;

    // Wrapping the calls as functions without parameters lets one loop run them despite their
    // different signatures. The lambdas that use the locals above capture them by reference, so
    // they see the value the loop gives to needed.
    const std::vector<std::pair<const char*, std::function<int()>>> cases = {
        {"setter, null text", [] { return ZelkClient_SetUserAccount(nullptr); }},
        {"global id, null text", [] { return ZelkClient_SetGlobalId(nullptr); }},
        {"getter, null buffer", [&] { return ZelkClient_GetUserAccount(nullptr, sizeof buffer, &needed); }},
        {"getter, null size", [&] { return ZelkClient_GetUserAccount(buffer, sizeof buffer, nullptr); }},
        {"action, null name", [] { return ZelkClient_LogAction(nullptr, "File", 0); }},
        {"action, null group", [] { return ZelkClient_LogAction("Save", nullptr, 0); }},
        {"ignore list, null name", [] { return ZelkClient_RegisterShouldBeIngoredAction(nullptr); }},
        {"custom data, null key", [] { return ZelkClient_LogCustomData(nullptr, "v", nullptr, nullptr); }},
        {"custom data, null value", [] { return ZelkClient_LogCustomData("k", nullptr, nullptr, nullptr); }},
        {"extensible, null key", [&] { return ZelkClient_LogExtensibleData(nullptr, &number, nullptr, nullptr); }},
        {"extensible, null value", [] { return ZelkClient_LogExtensibleData("k", nullptr, nullptr, nullptr); }},
        {"extensible, unknown type", [&] { return ZelkClient_LogExtensibleData("k", &unknownType, nullptr, nullptr); }},
        {"extensible, null text", [&] { return ZelkClient_LogExtensibleData("k", &nullText, nullptr, nullptr); }},
        {"insert, null name", [] { return ZelkClient_InsertAnotherActionAndLog(nullptr, "File", 0, nullptr, 0, nullptr, 0); }},
        {"insert, null group", [] { return ZelkClient_InsertAnotherActionAndLog("Save", nullptr, 0, nullptr, 0, nullptr, 0); }},
        {"insert, null custom array", [] { return ZelkClient_InsertAnotherActionAndLog("Save", "File", 0, nullptr, 1, nullptr, 0); }},
        {"insert, null extensible array", [] { return ZelkClient_InsertAnotherActionAndLog("Save", "File", 0, nullptr, 0, nullptr, 1); }},
        {"insert, null custom value", [&] { return ZelkClient_InsertAnotherActionAndLog("Save", "File", 0, custom, 2, nullptr, 0); }},
        {"insert, null custom key", [&] { return ZelkClient_InsertAnotherActionAndLog("Save", "File", 0, nullKey, 1, nullptr, 0); }},
        {"insert, unknown type", [&] { return ZelkClient_InsertAnotherActionAndLog("Save", "File", 0, nullptr, 0, extensible, 2); }},
        {"product, null text", [&] { return ZelkClient_RegisterProductInfo(&noName); }},
        {"product, null list", [&] { return ZelkClient_RegisterProductInfo(&missingList); }},
        {"product, null log file", [&] { return ZelkClient_RegisterProductInfo(&nullInList); }},
        {"product, no size", [&] { return ZelkClient_RegisterProductInfo(&noSize); }},
        {"product, size short of the first version", [&] { return ZelkClient_RegisterProductInfo(&shortSize); }},
        {"messaging, events without size", [&] { return ZelkMessaging_Create("a", "b", "c", &noSizeEvents, &client); }},
        {"status, null", [] { return ZelkClient_GetStatus(nullptr); }},
        {"messaging, null text", [&] { return ZelkMessaging_Create("a", nullptr, "c", nullptr, &client); }},
        {"messaging, null out", [] { return ZelkMessaging_Create("a", "b", "c", nullptr, nullptr); }},
        {"messaging start, null", [] { return ZelkMessaging_Start(nullptr); }},
        {"messaging stop, null", [] { return ZelkMessaging_Stop(nullptr); }},
        {"send, null client", [] { return ZelkMessaging_SendMsgByUser(nullptr, "a", "b"); }},
        {"destroy, null", [] { return ZelkMessaging_Destroy(nullptr); }},
    };
    for (const auto& [name, call] : cases) {
        SCOPED_TRACE(name);
        // A marker value: a refused getter must leave the caller's size alone, and 12345 could not
        // be the size of the short account "alice".
        needed = 12345;
        EXPECT_EQ(ZELK_E_BAD_ARGUMENT, call());
        EXPECT_EQ(12345u, needed);
    }

    // The failed Create calls were given this pointer, and it must still be null.
    EXPECT_EQ(nullptr, client);
    EXPECT_EQ("alice", UserAccount());
    EXPECT_EQ(ignoredBefore, ZelkClientTestAccess::IgnoredActionNames().size());
    // The event for "Open" is sent by the Stop below, so an empty list here shows that none of the
    // refused calls got through to the server.
    EXPECT_TRUE(TrackingServerStandIn::Calls().empty());
    // "Open" still pending without data, and the fixture's product still registered.
    ZelkClientUtil::Stop();
    const auto events = Events();
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(L"Open", events[0].first);
    // "k" and "n" are the valid halves of the mixed arrays, and also the keys closest to being
    // accepted. Neither may appear in the event.
    EXPECT_EQ(std::wstring::npos, events[0].second.find(L"\"k\""));
    EXPECT_EQ(std::wstring::npos, events[0].second.find(L"\"n\""));
    // Empties the record so that the first call after the restart is Init, whose first argument is
    // the application name. The refused products were called "App", so "Designer" shows that none
    // of them replaced the registration.
    TrackingServerStandIn::ClearCalls();
    ZelkClientUtil::Start();
    const auto calls = TrackingServerStandIn::Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(L"Designer", calls[0].args[0].text);
}

TEST(CInterfaceGetterTest, AGetterReportsTheSizeItNeedsAndWritesOnlyWhenItFits)
{
    // "Zoë": four bytes of UTF-8 and the terminating zero.
    ASSERT_EQ(ZELK_OK, ZelkClient_SetProjectName("Zo\xC3\xAB"));
    struct Case {
        size_t capacity;
        int status;
    };
    // The text needs 5 bytes with its zero. A capacity of 4 would hold the letters but not the
    // zero and is refused whole, with nothing cut short; 5 is the smallest that works.
    for (const Case& row : {Case{0, ZELK_E_BUFFER_TOO_SMALL}, Case{4, ZELK_E_BUFFER_TOO_SMALL}, Case{5, ZELK_OK},
                            Case{16, ZELK_OK}}) {
        SCOPED_TRACE(row.capacity);
        char buffer[16];
        // The filler makes every written byte visible, both in a refused call and behind the
        // terminating zero of a successful one.
        std::memset(buffer, '#', sizeof buffer);
        size_t needed = 0;
        // A null buffer goes with capacity 0 and asks for the size. With any other capacity in
        // this file a null buffer is a bad argument.
        EXPECT_EQ(row.status, ZelkClient_GetProjectName(row.capacity ? buffer : nullptr, row.capacity, &needed));
        EXPECT_EQ(5u, needed);
        const std::string written(buffer, sizeof buffer);
        // On success the 16 bytes are 4 of text, 1 zero and 11 untouched fillers. On refusal all
        // 16 are still fillers.
        EXPECT_EQ(row.status == ZELK_OK ? std::string("Zo\xC3\xAB") + '\0' + std::string(11, '#') : std::string(16, '#'),
                  written);
    }
}

TEST(CInterfaceGetterTest, InvalidUtf8BecomesTheReplacementCharacterButTheGlobalIdKeepsItsBytes)
{
    struct Case {
        const char* given;
        const char* read;
    };
    // The literals are split because "b" is a hexadecimal digit and would otherwise be read as
    // part of the escape. The first row has a byte that is invalid anywhere, the second a sequence
    // cut off after its lead byte, and the third is valid and must come back unchanged.
    for (const Case& row : {Case{"a\xFF" "b", "a\xEF\xBF\xBD" "b"}, Case{"cut \xC3", "cut \xEF\xBF\xBD"},
                            Case{"\xE2\x82\xAC", "\xE2\x82\xAC"}}) {
        SCOPED_TRACE(row.given);
        char buffer[32];
        size_t needed = 0;
        ASSERT_EQ(ZELK_OK, ZelkClient_SetDeviceNum(row.given));
        ASSERT_EQ(ZELK_OK, ZelkClient_GetDeviceNum(buffer, sizeof buffer, &needed));
        EXPECT_EQ(std::string(row.read), buffer);
        // The size counts the converted text. For the first row that is 1 + 3 + 1 bytes and the
        // zero, 6 in all, although only 3 bytes were given.
        EXPECT_EQ(std::strlen(row.read) + 1, needed);

        ASSERT_EQ(ZELK_OK, ZelkClient_SetGlobalId(row.given));
        ASSERT_EQ(ZELK_OK, ZelkClient_GetGlobalId(buffer, sizeof buffer, &needed));
        // The global id is not converted, so even the invalid bytes come back as given.
        EXPECT_EQ(std::string(row.given), buffer);
    }
}

// These predicates throw on purpose. The C function that calls them must catch the exception and
// answer with a status, because a C caller could not handle it.
int ZELK_CALL ThrowBadAlloc(void*) { throw std::bad_alloc(); }
int ZELK_CALL ThrowRuntimeError(void*) { throw std::runtime_error("host failure"); }
int ZELK_CALL ThrowInt(void*) { throw 42; }
// A COM error is told apart by its code: out of memory gets the same status as bad_alloc, while
// another code such as access denied counts as a general failure.
int ZELK_CALL ThrowComOutOfMemory(void*) { throw _com_error(E_OUTOFMEMORY); }
int ZELK_CALL ThrowComAccessDenied(void*) { throw _com_error(E_ACCESSDENIED); }
// Counts its calls through the context pointer, which must point to an int, and returns nonzero to
// let the entry be recorded.
int ZELK_CALL CountAndAccept(void* context)
{
    ++*static_cast<int*>(context);
    return 1;
}

TEST_F(CInterfaceTest, AnExceptionFromTheCallBecomesAStatusAndNothingIsRecorded)
{
    // Gives the data calls a pending action to attach to, so that an entry recorded in spite of
    // the exception would show up in its event.
    ASSERT_EQ(ZELK_OK, ZelkClient_LogAction("Open", "File", 0));
    struct Case {
        const char* name;
        ZelkPredicate predicate;
        int status;
    };
    const ZelkValue number{ZELK_VALUE_INT32, {7}};
    for (const Case& row : {Case{"bad_alloc", ThrowBadAlloc, ZELK_E_OUT_OF_MEMORY},
                            Case{"runtime_error", ThrowRuntimeError, ZELK_E_FAILED},
                            Case{"int", ThrowInt, ZELK_E_FAILED},
                            Case{"COM error, out of memory", ThrowComOutOfMemory, ZELK_E_OUT_OF_MEMORY},
                            Case{"COM error, another code", ThrowComAccessDenied, ZELK_E_FAILED}}) {
        SCOPED_TRACE(row.name);
        // Both data functions run with the same predicate, since each has to turn the exception
        // into a status itself or through shared code.
        EXPECT_EQ(row.status, ZelkClient_LogCustomData("k", "v", row.predicate, nullptr));
        EXPECT_EQ(row.status, ZelkClient_LogExtensibleData("n", &number, row.predicate, nullptr));
    }
    // The predicate is asked once per call and given its context.
    int asked = 0;
    EXPECT_EQ(ZELK_OK, ZelkClient_LogCustomData("kept", "yes", CountAndAccept, &asked));
    EXPECT_EQ(1, asked);

    ZelkClientUtil::Stop();
    const auto events = Events();
    ASSERT_EQ(1u, events.size());
    // The closing brace is part of the search text, so "kept" must be the only custom entry and
    // "k" cannot have slipped in. The extensible key "n" is looked for separately.
    EXPECT_NE(std::wstring::npos, events[0].second.find(L"\"query\":{\"kept\":\"yes\"}"));
    EXPECT_EQ(std::wstring::npos, events[0].second.find(L"\"n\""));
}

TEST(CInterfaceProductTest, TheRegisteredCopyDecidesWhetherTheClientRuns)
{
    test::ScopedTrackingServer server;
    struct Case {
        const char* name;
        bool registered;
        int trackingDisabled;
        int logStatus;
        int clientStatus;
    };
    // The third row registers a valid product and then clears it, so the gate closes because of
    // the clearing and not for want of a usable product.
    for (const Case& row : {Case{"tracking wanted", true, 0, ZELK_OK, ZELK_CLIENT_RUNNING},
                            Case{"tracking disabled", true, 1, ZELK_NOT_DONE, ZELK_CLIENT_GATE_CLOSED},
                            Case{"registration cleared", false, 0, ZELK_NOT_DONE, ZELK_CLIENT_GATE_CLOSED}}) {
        SCOPED_TRACE(row.name);
        std::string name = "Copied";
        ZelkProductInfo product{sizeof(ZelkProductInfo), name.c_str(), "7.1", "P-9", "ZelkActionTable.json", row.trackingDisabled, nullptr, 0};
        ASSERT_EQ(ZELK_OK, ZelkClient_RegisterProductInfo(&product));
        if (!row.registered) {
            // Null is a valid argument here and removes the registration, unlike null texts inside
            // a product.
            ASSERT_EQ(ZELK_OK, ZelkClient_RegisterProductInfo(nullptr));
        }
        // Changes both the text behind the name pointer and the version pointer in the struct. If
        // the library had kept the caller's memory, Start would send these values and not "Copied"
        // and "7.1".
        name.assign("Overwritten");
        product.applicationVersion = "0";
        TrackingServerStandIn::ClearCalls();

        ASSERT_EQ(row.logStatus, ZelkClient_Start()) << "Start answers as LogAction will";
        int status = -1;
        ASSERT_EQ(ZELK_OK, ZelkClient_GetStatus(&status));
        EXPECT_EQ(row.clientStatus, status);
        EXPECT_EQ(row.logStatus, ZelkClient_LogAction("Open", "File", 0));
        ASSERT_EQ(ZELK_OK, ZelkClient_Stop());
        // Read after Stop, so the list covers the whole run of this row. With the gate closed not
        // even Init may be in it.
        const auto calls = TrackingServerStandIn::Calls();
        if (row.logStatus == ZELK_OK) {
            ASSERT_FALSE(calls.empty());
            EXPECT_EQ(L"Copied", calls[0].args[0].text);
            EXPECT_EQ(L"7.1", calls[0].args[1].text);
        } else {
            EXPECT_TRUE(calls.empty());
        }
    }
}

int Status()
{
    int status = -1;
    EXPECT_EQ(ZELK_OK, ZelkClient_GetStatus(&status));
    return status;
}

// Start answers ZELK_NOT_DONE whenever the client is off after it, the status says why, and a
// fault's diagnostic reaches the debugger and the host log as from C++.
TEST(CInterfaceStatusTest, StartAndTheStatusSayWhyTheClientIsOff)
{
    test::ScopedTrackingServer server;
    test::TempFolder folder;
    test::HostLogLines hostLog;
    folder.Write("table.json", test::kSessionTable);
    const std::string table = (folder.Path() / "table.json").u8string();
    const std::string missing = (folder.Path() / "missing.json").u8string();
    // Starts with two obstacles at once, tracking disabled and a table that does not exist. The
    // gate is reported first, and the later steps remove one obstacle after the other.
    ZelkProductInfo product{sizeof(ZelkProductInfo), "App", "1", "P", missing.c_str(), 1, nullptr, 0};
    // Before the first Start of this test the status is "not started", which is distinct from the
    // "stopped" expected at the end.
    EXPECT_EQ(ZELK_CLIENT_NOT_STARTED, Status());

    struct Step {
        const char* name;
        std::function<void()> before;
        int start;
        int status;
        const wchar_t* debugger;  // the beginning of the one debugger text, if any
        bool hostLog;             // the same text in the host log: a fault, not the host's choice
    };
    // The order matters, because the steps build on each other: each one removes the cause of the
    // previous failure, so Start gets further until it meets the next cause and finally runs.
    const Step steps[] = {
        {"gate closed", [] {}, ZELK_NOT_DONE, ZELK_CLIENT_GATE_CLOSED,
         L"When start ZelkClient, the product gate kept tracking off", false},
        {"table unusable", [&] { product.trackingDisabled = 0; }, ZELK_NOT_DONE, ZELK_CLIENT_TABLE_UNUSABLE,
         L"When start ZelkClient, we couldn't load the action table", true},
        {"server not registered",
         [&] {
             product.actionTableFileName = table.c_str();
             TrackingServerStandIn::Unregister();
         },
         ZELK_NOT_DONE, ZELK_CLIENT_SERVER_NOT_CREATED,
         L"When start ZelkClient, we couldn't create the tracking server \"ZELK.ZELKClient.2\": CLSIDFromProgID "
         L"failed with 0x800401F3.",
         true},
        {"server refusing creation",
         [] {
             // Puts back the registration that the previous step removed, so that the ProgID is
             // found and the failure moves on to creating the object.
             ASSERT_HR(S_OK, TrackingServerStandIn::Register());
             TrackingServerStandIn::SetCreateResult(E_OUTOFMEMORY);
         },
         ZELK_NOT_DONE, ZELK_CLIENT_SERVER_NOT_CREATED,
         L"When start ZelkClient, we couldn't create the tracking server \"ZELK.ZELKClient.2\": CoCreateInstance "
         L"failed with 0x8007000E.",
         true},
        {"running", [] { TrackingServerStandIn::SetCreateResult(S_OK); }, ZELK_OK, ZELK_CLIENT_RUNNING, nullptr, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.before();
        // The library works from its own copy, so a change that a step made to product has no
        // effect until it is registered again.
        ASSERT_EQ(ZELK_OK, ZelkClient_RegisterProductInfo(&product));
        // The host log collects lines over the whole test, so only the growth is checked. The
        // debugger capture is new for each step and can be counted from zero.
        const size_t logged = hostLog.Lines().size();
        test::DebugOutputCapture debugOutput;
        EXPECT_EQ(step.start, ZelkClient_Start());
        EXPECT_EQ(step.status, Status());
        if (step.debugger) {
            ASSERT_EQ(1u, debugOutput.Texts().size());
            // A reverse search limited to position 0 gives 0 exactly when the text begins with the
            // expected words. What follows them is left open.
            EXPECT_EQ(0u, debugOutput.Texts()[0].rfind(step.debugger, 0))
                << std::string(debugOutput.Texts()[0].begin(), debugOutput.Texts()[0].end());
        } else {
            EXPECT_TRUE(debugOutput.Texts().empty());
        }
        // A closed gate is the host's own choice and reaches the debugger alone; the other
        // failures must add exactly one line here as well.
        ASSERT_EQ(logged + (step.hostLog ? 1 : 0), hostLog.Lines().size());
        if (step.hostLog) {
            EXPECT_EQ(debugOutput.Texts()[0], hostLog.Lines().back());
        }
    }
    ASSERT_EQ(ZELK_OK, ZelkClient_Stop());
    EXPECT_EQ(ZELK_CLIENT_STOPPED, Status());
    ASSERT_EQ(ZELK_OK, ZelkClient_RegisterProductInfo(nullptr));
}

TEST(CInterfaceVersionTest, TellsTheLibrarysVersionAndItsCInterface)
{
    int major = -1, minor = -1, patch = -1, cInterface = -1;
    ASSERT_EQ(ZELK_OK, ZelkClient_GetVersion(&major, &minor, &patch, &cInterface));
    EXPECT_EQ(ZELK_TEST_PROJECT_VERSION, std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch));
    EXPECT_EQ(ZELK_C_INTERFACE_VERSION, cInterface);
    // The outputs are optional: a call with all four null still succeeds.
    EXPECT_EQ(ZELK_OK, ZelkClient_GetVersion(nullptr, nullptr, nullptr, nullptr));
}

// A host built against a newer header gives larger structs: what this library knows is read,
// the rest left alone. Below the first version's size is refused (see BadArgumentsChangeNothing).
TEST(CInterfaceVersionTest, AStructFromANewerHeaderIsReadAsFarAsTheLibraryKnowsIt)
{
    test::ScopedTrackingServer server;
    // The known struct comes first, so its address is also that of the larger one, and the size
    // field tells the library that more bytes follow than it knows.
    struct NewerProductInfo {
        ZelkProductInfo known;
        const char* future;
    } product{{sizeof(NewerProductInfo), "Newer", "9", "P", "ZelkActionTable.json", 0, nullptr, 0}, nullptr};
    ASSERT_EQ(ZELK_OK, ZelkClient_RegisterProductInfo(&product.known));
    kelvo::standin::SetConfigRecord(kelvo::BehaviorConfigRecordNames::ProductType, L"FamilyEditor");
    ASSERT_EQ(ZELK_OK, ZelkClient_Start());
    ASSERT_FALSE(TrackingServerStandIn::Calls().empty());
    EXPECT_EQ(L"Newer", TrackingServerStandIn::Calls()[0].args[0].text);
    EXPECT_EQ(ZELK_OK, ZelkClient_Stop());
    ASSERT_EQ(ZELK_OK, ZelkClient_RegisterProductInfo(nullptr));
}

}  // namespace
}  // namespace zelk
