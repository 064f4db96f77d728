/*
 * Drives MORVCom against a recording messaging server and checks both directions: the calls that
 * reach the server, and the events that reach the client when the server delivers one. The
 * server's call list and setup are static state shared by all clients of a test, so tests clear or
 * reconfigure them between rows. Cookies, subscriber counts and live object counts show who owns a
 * subscription and when it ends. The later tests cover text conversion, the COM apartment left
 * behind on the thread, and a table of connection steps that fail.
 */
#include "Platform/Win32/Win32.h"

#include "MORVCom.h"
#include "MessagingServerFixture.h"
#include "MessagingTestSupport.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <thread>

namespace morv {
namespace {

using test::Event;
using test::StandardOutputCapture;
using zelk::standins::EventArg;
using zelk::standins::MessagingCall;
using zelk::standins::MessagingServerSetup;
using zelk::standins::MessagingServerStandIn;
using zelk::test::Wide;
using Kind = MessagingCall::Kind;

using RecordingClient = test::EventRecorder<MORVCom>;

// Reduces the calls to their sequence, so that one comparison catches a missing, an extra and a
// misplaced call.
std::vector<Kind> KindsOf(const std::vector<MessagingCall>& calls)
{
    std::vector<Kind> kinds;
    for (const MessagingCall& call : calls) kinds.push_back(call.kind);
    return kinds;
}

// Sees only calls recorded since the last ClearCalls, in their order. Callers that use at(0) on
// the result get an exception, not undefined behaviour, when no such call was made.
std::vector<MessagingCall> CallsOf(Kind kind)
{
    std::vector<MessagingCall> found;
    for (const MessagingCall& call : MessagingServerStandIn::Calls()) {
        if (call.kind == kind) found.push_back(call);
    }
    return found;
}

std::vector<std::wstring> TextsOf(const MessagingCall& call)
{
    std::vector<std::wstring> texts;
    for (const MessagingCall::Arg& arg : call.args) texts.push_back(arg.text);
    return texts;
}

// One server message to every subscriber; how many took it.
size_t DeliverServerMessage(const wchar_t* text)
{
    // There is one result per subscriber. Without subscribers the loop checks nothing and the
    // function returns 0, which tests use to show that nobody is listening.
    const std::vector<HRESULT> results = MessagingServerStandIn::Deliver(kServerMessageEvent, {EventArg::Text(text)});
    for (HRESULT hr : results) EXPECT_HR(S_OK, hr);
    return results.size();
}

// The server member is built before a test body runs and destroyed after it, so clients that are
// locals of the body are gone before the server is.
class MORVComTest : public ::testing::Test {
protected:
    zelk::test::ScopedMessagingServer m_server;
};

TEST_F(MORVComTest, ConnectsSubscribesAndRegistersTheTextsInConstructorOrder)
{
    StandardOutputCapture output;
    // The length 9 keeps the embedded NUL in the std::string (5 + 1 + 3 characters); the server
    // must nevertheless receive only "third".
    RecordingClient client("first", "zweite \xC3\xBC\xE2\x82\xAC", std::string("third\0cut", 9));

    // A connection that succeeds writes no message.
    EXPECT_TRUE(output.Lines().empty());
    const auto calls = MessagingServerStandIn::Calls();
    // An ASSERT, because the lines below index the calls up to element 2.
    ASSERT_EQ((std::vector<Kind>{Kind::FindConnectionPoint, Kind::Advise, Kind::Initialize}), KindsOf(calls));
    EXPECT_NE(0u, calls[1].cookie);
    EXPECT_EQ((std::vector<std::wstring>{L"first", Wide("zweite \xC3\xBC\xE2\x82\xAC"), L"third"}), TextsOf(calls[2]));
    EXPECT_EQ(1u, MessagingServerStandIn::SubscriberCount());
}

// A host's session from start to end: connect, register, start, send, receive each kind of
// event, stop.
TEST_F(MORVComTest, HostClassSendsAndReceivesEveryKindOfEvent)
{
    RecordingClient client("host", "user", "device");
    client.Start();
    EXPECT_TRUE(client.SendMsgByClient("peer", "hello"));
    EXPECT_TRUE(client.SendMsgByUser("user", "hi"));
    EXPECT_TRUE(client.SendNetMsgByUser("net", "hey"));

    EXPECT_EQ(std::vector<HRESULT>{S_OK}, MessagingServerStandIn::Deliver(kStatusChangedEvent, {EventArg::Int(2)}));
    EXPECT_EQ(1u, DeliverServerMessage(L"welcome"));
    EXPECT_EQ(std::vector<HRESULT>{S_OK},
              MessagingServerStandIn::Deliver(kUserMessageEvent, {EventArg::Text(L"bob"), EventArg::Text(L"hi")}));
    EXPECT_EQ(std::vector<HRESULT>{S_OK},
              MessagingServerStandIn::Deliver(
                  kLocalMessageEvent, {EventArg::Text(L"l1"), EventArg::Text(L"l2"), EventArg::Text(L"l3")}));
    client.Stop();

    EXPECT_EQ((std::vector<Event>{{"StatusChanged", {}, 2},
                                  {"OnRecvServerMsg", {"welcome"}, 0},
                                  {"OnRecvUserMsg", {"bob", "hi"}, 0},
                                  {"OnRecvLocalMsg", {"l1", "l2", "l3"}, 0}}),
              client.events);
    EXPECT_EQ((std::vector<Kind>{Kind::FindConnectionPoint, Kind::Advise, Kind::Initialize, Kind::Start,
                                 Kind::SendMsgByClient, Kind::SendMsgByUser, Kind::SendNetMsgByUser, Kind::Stop,
                                 Kind::Unadvise}),
              KindsOf(MessagingServerStandIn::Calls()));
    // The cookie handed out by Advise is what identifies the subscription, so Unadvise must pass
    // the same one.
    EXPECT_EQ(CallsOf(Kind::Advise).at(0).cookie, CallsOf(Kind::Unadvise).at(0).cookie);
    EXPECT_HR(S_OK, CallsOf(Kind::Unadvise).at(0).result);
    // The client is still in scope here, so a count of zero shows that Stop itself released the
    // server, not the destructor.
    EXPECT_EQ(0, MessagingServerStandIn::LiveObjects());
}

TEST_F(MORVComTest, EachEventReachesItsOperationWithElementZeroFirst)
{
    // The length 7 counts the NUL: 2 + 1 + 4 characters. Without it the literal would already end
    // after "be" and the row would not test the cut.
    const std::wstring withNul(L"be\0fore", 7);
    // The texts must arrive in the order of the list: "one", "two", "three" become the first,
    // second and third text. A null text arrives as an empty string, and surplus arguments are
    // ignored.
    const struct {
        const char* name;
        DISPID id;
        std::vector<EventArg> args;
        Event expected;
    } cases[] = {
        {"negative status", kStatusChangedEvent, {EventArg::Int(-42)}, {"StatusChanged", {}, -42}},
        {"local, in array order", kLocalMessageEvent,
         {EventArg::Text(L"one"), EventArg::Text(L"two"), EventArg::Text(L"three")},
         {"OnRecvLocalMsg", {"one", "two", "three"}, 0}},
        {"null and empty texts", kLocalMessageEvent,
         {EventArg::NullText(), EventArg::Text(L""), EventArg::Text(L"x")},
         {"OnRecvLocalMsg", {"", "", "x"}, 0}},
        {"non-ASCII", kServerMessageEvent, {EventArg::Text(Wide("\xC3\xA9t\xC3\xA9 \xE2\x9C\x93 \xF0\x9D\x84\x9E"))},
         {"OnRecvServerMsg", {"\xC3\xA9t\xC3\xA9 \xE2\x9C\x93 \xF0\x9D\x84\x9E"}, 0}},
        {"cut at an embedded NUL", kUserMessageEvent, {EventArg::Text(withNul), EventArg::NullText()},
         {"OnRecvUserMsg", {"be", ""}, 0}},
        {"more arguments than needed", kServerMessageEvent, {EventArg::Text(L"s"), EventArg::Int(7)},
         {"OnRecvServerMsg", {"s"}, 0}},
    };

    RecordingClient client("a", "b", "c");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One client serves all rows, so its events are cleared to leave exactly the one of this
        // row.
        client.events.clear();
        EXPECT_EQ(std::vector<HRESULT>{S_OK}, MessagingServerStandIn::Deliver(c.id, c.args));
        EXPECT_EQ(std::vector<Event>{c.expected}, client.events);
    }
}

TEST_F(MORVComTest, UnknownIdentifiersWriteInvalidInterfaceAndCallNothing)
{
    RecordingClient client("a", "b", "c");
    // None of these identifies one of the four events. The sink still answers S_OK and only writes
    // a line, unlike for bad arguments, which it refuses with an error code.
    for (DISPID id : {0, 5, -1, 1000}) {
        SCOPED_TRACE(id);
        // A new capture for each identifier, so that each must write exactly one line.
        StandardOutputCapture output;
        EXPECT_EQ(std::vector<HRESULT>{S_OK}, MessagingServerStandIn::Deliver(id, {EventArg::Text(L"x")}));
        EXPECT_EQ(std::vector<std::string>{"Invalid interface."}, output.Lines());
    }
    EXPECT_TRUE(client.events.empty());
}

TEST_F(MORVComTest, TooFewOrWronglyTypedArgumentsAreRefusedWithoutCallingAnEvent)
{
    const EventArg text = EventArg::Text(L"t");
    // The rows with a wrong second argument have a valid first one: all arguments must be checked
    // before the event is called, or the client would see a half-read event.
    const struct {
        const char* name;
        DISPID id;
        std::vector<EventArg> args;
        HRESULT expected;
    } cases[] = {
        {"status, none", kStatusChangedEvent, {}, DISP_E_BADPARAMCOUNT},
        {"local, two", kLocalMessageEvent, {text, text}, DISP_E_BADPARAMCOUNT},
        {"server, none", kServerMessageEvent, {}, DISP_E_BADPARAMCOUNT},
        {"user, one", kUserMessageEvent, {text}, DISP_E_BADPARAMCOUNT},
        {"status as text", kStatusChangedEvent, {text}, DISP_E_TYPEMISMATCH},
        {"local, second an integer", kLocalMessageEvent, {text, EventArg::Int(1), text}, DISP_E_TYPEMISMATCH},
        {"server, empty", kServerMessageEvent, {EventArg::Empty()}, DISP_E_TYPEMISMATCH},
        {"user, second an integer", kUserMessageEvent, {text, EventArg::Int(2)}, DISP_E_TYPEMISMATCH},
    };

    RecordingClient client("a", "b", "c");
    StandardOutputCapture output;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto results = MessagingServerStandIn::Deliver(c.id, c.args);
        // Guards results[0] below; exactly one subscriber is connected.
        ASSERT_EQ(1u, results.size());
        EXPECT_HR(c.expected, results[0]);
    }
    EXPECT_TRUE(client.events.empty());
    // A refusal is reported through the HRESULT alone, without a message.
    EXPECT_TRUE(output.Lines().empty());
}

// The flag alone decides, whatever the call returns.
TEST_F(MORVComTest, SendsReturnWhetherTheServerSetTheFlagAndPassBothTexts)
{
    // With setFlag false the server leaves the caller's flag as it was, so the last two rows
    // expect false although flag is 1: the client has to start from a cleared flag.
    const struct {
        const char* name;
        bool setFlag;
        LONG flag;
        HRESULT result;
        bool expected;
    } outcomes[] = {
        {"accepted", true, 1, S_OK, true},
        {"any non-zero flag", true, -5, S_OK, true},
        {"flag set, call failed", true, 1, E_FAIL, true},
        {"flag cleared, call succeeded", true, 0, S_OK, false},
        {"flag untouched", false, 1, S_OK, false},
        {"flag untouched, call failed", false, 1, E_FAIL, false},
    };
    const std::string nonAscii = "\xCF\x80 \xE2\x89\x88 3";

    RecordingClient client("a", "b", "c");
    for (const auto& operation : test::kSendOperations) {
        for (const auto& outcome : outcomes) {
            SCOPED_TRACE(std::string(zelk::standins::KindName(operation.kind)) + ", " + outcome.name);
            MessagingServerSetup setup;
            setup.setFlag = outcome.setFlag;
            setup.sendFlag = outcome.flag;
            setup.sendResult = outcome.result;
            // The client is already connected, so the setup must act on the next send. Clearing
            // the calls then leaves just that send to be counted.
            MessagingServerStandIn::Configure(setup);
            MessagingServerStandIn::ClearCalls();

            // The second text has 7 characters with a NUL in the middle and must arrive as "cut".
            EXPECT_EQ(outcome.expected, (client.*operation.send)(nonAscii, std::string("cut\0off", 7)));
            const auto calls = MessagingServerStandIn::Calls();
            ASSERT_EQ(1u, calls.size());
            EXPECT_EQ(operation.kind, calls[0].kind);
            EXPECT_EQ((std::vector<std::wstring>{Wide(nonAscii.c_str()), L"cut"}), TextsOf(calls[0]));
        }
    }
}

TEST_F(MORVComTest, AfterStopNothingReachesTheServerAndStopTwiceDoesNothingMore)
{
    {
        // The inner scope destroys the client before the final comparison, so a second Stop or
        // Unadvise from the destructor would show in the list.
        RecordingClient client("a", "b", "c");
        client.Stop();
        EXPECT_EQ(0, MessagingServerStandIn::LiveObjects());
        // A copy of the list as it stood after the first Stop; the calls that follow must leave
        // its length unchanged.
        const auto afterFirstStop = MessagingServerStandIn::Calls();

        client.Stop();
        client.Start();
        EXPECT_FALSE(client.SendMsgByClient("x", "y"));
        EXPECT_FALSE(client.SendMsgByUser("x", "y"));
        EXPECT_FALSE(client.SendNetMsgByUser("x", "y"));
        EXPECT_EQ(afterFirstStop.size(), MessagingServerStandIn::Calls().size());
    }
    EXPECT_EQ((std::vector<Kind>{Kind::FindConnectionPoint, Kind::Advise, Kind::Initialize, Kind::Stop,
                                 Kind::Unadvise}),
              KindsOf(MessagingServerStandIn::Calls()))
        << "the destructor after Stop adds nothing";
}

// A copy shares the server but not the subscription: neither its Stop nor its end may cut the
// source off from its events.
TEST_F(MORVComTest, CopiesShareTheServerAndLeaveTheSourcesSubscriptionAlone)
{
    // Held by pointer so that the source can be destroyed in the middle of the test, with the
    // checks on its end after that.
    auto source = std::make_unique<RecordingClient>("a", "b", "c");
    const DWORD cookie = CallsOf(Kind::Advise).at(0).cookie;
    {
        RecordingClient copy(*source);
        EXPECT_TRUE(copy.SendMsgByClient("from", "copy"));
        // Two clients share the server, yet one subscriber is counted: the source.
        EXPECT_EQ(1u, DeliverServerMessage(L"one"));
        EXPECT_TRUE(copy.events.empty());
    }
    {
        RecordingClient stopped(*source);
        stopped.Stop();
        // Stop on a copy disconnects that copy only; the source sends successfully further down.
        EXPECT_FALSE(stopped.SendMsgByClient("x", "y"));
    }
    EXPECT_TRUE(CallsOf(Kind::Unadvise).empty());
    EXPECT_EQ(1u, DeliverServerMessage(L"two"));
    // Both "one" and "two" reached the source, so neither the end of the first copy nor the Stop
    // of the second interrupted its events.
    EXPECT_EQ(2u, source->events.size());
    EXPECT_TRUE(source->SendMsgByUser("still", "connected"));
    // The copies used the source's server object; a copy that created its own would raise this
    // count or leave further calls behind.
    EXPECT_EQ(1, MessagingServerStandIn::LiveObjects());

    source.reset();
    const auto unadvised = CallsOf(Kind::Unadvise);
    ASSERT_EQ(1u, unadvised.size());
    EXPECT_EQ(cookie, unadvised[0].cookie);
    EXPECT_HR(S_OK, unadvised[0].result);
    EXPECT_EQ(0, MessagingServerStandIn::LiveObjects());
}

// Assignment ends the target's own subscription before it becomes a sharer of the other
// object's server; here a copy keeps the target's old server alive, so a forgotten
// subscription would leave that server calling a sink that is gone.
TEST_F(MORVComTest, AssignmentEndsTheTargetsOwnSubscriptionFirst)
{
    auto target = std::make_unique<RecordingClient>("1", "1", "1");
    const RecordingClient keepsOldServer(*target);
    RecordingClient other("2", "2", "2");
    // Taken while both clients are still independent: element 0 belongs to target, element 1 to
    // other. Later checks use these copies after the recorded list has been cleared.
    const auto advised = CallsOf(Kind::Advise);
    ASSERT_EQ(2u, advised.size());
    EXPECT_NE(advised[0].cookie, advised[1].cookie);

    // The reference names the same object, which makes the next line a self-assignment without the
    // warning that some compilers give for the direct form.
    RecordingClient& same = other;
    other = same;
    EXPECT_EQ(2u, MessagingServerStandIn::SubscriberCount()) << "self-assignment changes nothing";

    *target = other;
    auto unadvised = CallsOf(Kind::Unadvise);
    // Exactly one subscription may end, and the cookie and object below must be those of target's
    // old server; ending the one of other would silence the wrong client.
    ASSERT_EQ(1u, unadvised.size());
    EXPECT_EQ(advised[0].cookie, unadvised[0].cookie);
    EXPECT_EQ(advised[0].objectId, unadvised[0].objectId);
    EXPECT_HR(S_OK, unadvised[0].result);
    EXPECT_EQ(1u, MessagingServerStandIn::SubscriberCount());

    MessagingServerStandIn::ClearCalls();
    EXPECT_TRUE(target->SendMsgByClient("now", "shared"));
    // The send must arrive at the second server object, which target now shares with other.
    EXPECT_EQ(advised[1].objectId, CallsOf(Kind::SendMsgByClient).at(0).objectId);

    target.reset();
    EXPECT_TRUE(CallsOf(Kind::Unadvise).empty()) << "the former target has no subscription left to end";
    EXPECT_EQ(1u, DeliverServerMessage(L"for other"));
    EXPECT_EQ(1u, other.events.size());
    // This copy kept the old server alive but never had a subscription of its own, so it has
    // received nothing.
    EXPECT_TRUE(keepsOldServer.events.empty());
}

// Taking back a copy of oneself takes back one's own subscription: it must survive, as it does a
// self-assignment, and still end once, with the object.
TEST_F(MORVComTest, AssigningBackACopyKeepsTheSubscription)
{
    auto client = std::make_unique<RecordingClient>("a", "b", "c");
    const DWORD cookie = CallsOf(Kind::Advise).at(0).cookie;
    {
        // The copy refers to the same server as the client. Comparing object addresses is
        // therefore not enough to recognise this case; an assignment that simply ended the
        // target's subscription first would lose it for good.
        const RecordingClient copy(*client);
        *client = copy;
    }
    EXPECT_TRUE(CallsOf(Kind::Unadvise).empty());
    EXPECT_EQ(1u, MessagingServerStandIn::SubscriberCount());
    EXPECT_EQ(1u, DeliverServerMessage(L"still here"));
    // Exactly one event: the subscription was neither lost nor made a second time.
    EXPECT_EQ((std::vector<Event>{{"OnRecvServerMsg", {"still here"}, 0}}), client->events);

    client.reset();
    const auto unadvised = CallsOf(Kind::Unadvise);
    ASSERT_EQ(1u, unadvised.size());
    EXPECT_EQ(cookie, unadvised[0].cookie);
    EXPECT_HR(S_OK, unadvised[0].result);
    EXPECT_EQ(0u, MessagingServerStandIn::SubscriberCount());
}

// The connection always converts with no flags: what is not valid becomes U+FFFD on the other
// side instead of failing the whole text.
TEST_F(MORVComTest, InvalidTextArrivesWithReplacementCharacters)
{
    RecordingClient client("a", "b", "c");
    // Only the invalid part is replaced. In "a\xC3(b" the byte C3 becomes U+FFFD and the bracket
    // survives; E2 82, two bytes of a three-byte sequence, becomes a single U+FFFD. The first
    // literal is split because "b" is a hex digit and would otherwise join the escape.
    const struct {
        const char* name;
        std::string sent;
        std::wstring received;
    } fromHost[] = {
        {"a byte that starts nothing", "a\xFF" "b", L"a\uFFFDb"},
        {"a lead byte without its trail", "a\xC3(b", L"a\uFFFD(b"},
        {"a sequence cut short at the end", "x\xE2\x82", L"x\uFFFD"},
    };
    for (const auto& c : fromHost) {
        SCOPED_TRACE(c.name);
        MessagingServerStandIn::ClearCalls();
        EXPECT_TRUE(client.SendMsgByClient(c.sent, "ok"));
        const auto calls = CallsOf(Kind::SendMsgByClient);
        ASSERT_EQ(1u, calls.size());
        EXPECT_EQ((std::vector<std::wstring>{c.received, L"ok"}), TextsOf(calls[0]));
    }

    // Built unit by unit: a lone surrogate has no literal that holds on every platform.
    const auto units = [](std::initializer_list<unsigned> values) {
        std::wstring text;
        // Each value becomes one element whatever the width of wchar_t, so 0xD800 stays a lone
        // surrogate.
        for (unsigned value : values) text += static_cast<wchar_t>(value);
        return text;
    };
    // EF BF BD is U+FFFD in UTF-8. A low surrogate before a high one does not form a pair, so that
    // row expects two replacements.
    const struct {
        const char* name;
        std::wstring sent;
        std::string received;
    } fromServer[] = {
        {"a lone high surrogate", units({'a', 0xD800, 'b'}), "a\xEF\xBF\xBD" "b"},
        {"a lone low surrogate at the end", units({'a', 0xDC00}), "a\xEF\xBF\xBD"},
        {"a pair in the wrong order", units({0xDC00, 0xD800}), "\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& c : fromServer) {
        SCOPED_TRACE(c.name);
        client.events.clear();
        EXPECT_EQ(1u, DeliverServerMessage(c.sent.c_str()));
        EXPECT_EQ((std::vector<Event>{{"OnRecvServerMsg", {c.received}, 0}}), client.events);
    }
}

TEST_F(MORVComTest, StatusValuesBeyondSixteenBitsArriveWhole)
{
    RecordingClient client("a", "b", "c");
    // Cut to 16 bits, these would arrive as 0x2345, -1, -0x2345 and 0, so each row would expose a
    // narrowing on the way.
    const LONG statuses[] = {0x12345, 0x7FFFFFFF, -0x12345, static_cast<LONG>(0x80000000u)};
    for (LONG status : statuses) {
        EXPECT_EQ(std::vector<HRESULT>{S_OK}, MessagingServerStandIn::Deliver(kStatusChangedEvent, {EventArg::Int(status)}));
    }
    std::vector<Event> expected;
    for (LONG status : statuses) expected.push_back({"StatusChanged", {}, static_cast<int>(status)});
    EXPECT_EQ(expected, client.events);
}

// The object leaves its thread in the single-threaded apartment that it joined or entered,
// whether it connected or not: the host's own COM calls on that thread rely on it. The host
// leaves its apartment afterwards; if the object had left too, the thread would be out of COM.
// The server is registered in the thread's own apartment, where the object looks for it.
TEST(MORVComApartmentTest, LeavesItsThreadInTheSingleThreadedApartment)
{
    for (const bool hostInApartment : {false, true}) {
        SCOPED_TRACE(hostInApartment ? "in the host's apartment, connected" : "on a new thread, unconnected");
        // The results start as failures: an ASSERT inside the lambda returns from the lambda only,
        // and the expectations after the join then fail instead of reading a value never set.
        HRESULT single = E_FAIL;
        HRESULT multi = E_FAIL;
        bool connected = false;
        // An apartment belongs to a thread and outlives the client, so each case gets a new thread
        // and leaves the test's main thread alone.
        std::thread thread([&] {
            if (hostInApartment) {
                ASSERT_HR(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
                ASSERT_HR(S_OK, MessagingServerStandIn::Register());
            }
            {
                // Takes the message that the client writes in the unconnected case.
                StandardOutputCapture output;
                RecordingClient client("a", "b", "c");
                connected = client.SendMsgByUser("x", "y");
                client.Stop();
            }
            if (hostInApartment) {
                MessagingServerStandIn::Unregister();
                // Balances the host's own CoInitializeEx. The thread stays in the apartment only
                // if the client added an initialisation of its own and did not take it back.
                CoUninitialize();
            }
            // Asking for the other model reveals the current one: a single-threaded thread answers
            // RPC_E_CHANGED_MODE. That failure adds no initialisation, so only a success is
            // balanced.
            multi = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            if (SUCCEEDED(multi)) CoUninitialize();
            // S_FALSE means that the thread was already in this apartment; S_OK would mean that it
            // had left COM. Both count as an initialisation and need the CoUninitialize.
            single = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
            if (SUCCEEDED(single)) CoUninitialize();
            // The object's own initialisation stays for the thread's life, as documented.
            CoUninitialize();
        });
        thread.join();
        EXPECT_EQ(hostInApartment, connected);
        EXPECT_HR(RPC_E_CHANGED_MODE, multi);
        EXPECT_HR(S_FALSE, single);
    }
}

// Each row of the connection's failure table: the one line written, and what still works.
struct FailureCase {
    // Also becomes part of the test's name, where only letters and digits fit, so rows are named
    // without spaces.
    const char* name;
    MessagingServerSetup setup;
    // False takes back the registration that the fixture made, before the client is constructed.
    bool registered;
    bool onMultithreadedThread;
    std::string message;
    // Whether Start, Stop and sends still reach the server; events are lost in each row.
    bool keepsServer;
    // Separate from keepsServer, because without a connection point container the server is kept
    // but the texts are not registered.
    bool registersTexts;
};

// Found by GoogleTest through the namespace of FailureCase, so it has to stay beside it; otherwise
// a failing case is printed as raw bytes.
void PrintTo(const FailureCase& c, std::ostream* out)
{
    *out << c.name;
}

// Changes a default setup in one place, so that the steps before the chosen one succeed. The plain
// function pointer accepts only lambdas without captures.
MessagingServerSetup With(void (*change)(MessagingServerSetup&))
{
    MessagingServerSetup setup;
    change(setup);
    return setup;
}

class MORVComFailureTest : public MORVComTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(MORVComFailureTest, WritesItsMessageAndKeepsWhatTheTableSays)
{
    const FailureCase& c = GetParam();
    // Must precede the client, because the connection is made, and fails, in its constructor.
    MessagingServerStandIn::Configure(c.setup);
    if (!c.registered) MessagingServerStandIn::Unregister();

    // Kept in a lambda so that the same checks can run on this thread or on a multithreaded one.
    auto check = [&c] {
        StandardOutputCapture output;
        RecordingClient client("a", "b", "c");
        EXPECT_EQ(std::vector<std::string>{c.message}, output.Lines());
        EXPECT_EQ(c.registersTexts, !CallsOf(Kind::Initialize).empty());
        EXPECT_EQ(0u, MessagingServerStandIn::SubscriberCount());
        EXPECT_EQ(0u, DeliverServerMessage(L"lost"));

        // Sent before Stop, which gives up the server: afterwards a send would return false in
        // each row.
        EXPECT_EQ(c.keepsServer, client.SendMsgByUser("a", "b"));
        // Start and Stop are called even without a server and must then do nothing; the two checks
        // below tell the cases apart by the recorded calls.
        client.Start();
        client.Stop();
        EXPECT_EQ(c.keepsServer, !CallsOf(Kind::Start).empty());
        EXPECT_EQ(c.keepsServer, !CallsOf(Kind::Stop).empty());
        EXPECT_EQ(0, MessagingServerStandIn::LiveObjects());
        EXPECT_TRUE(client.events.empty());
    };
    if (c.onMultithreadedThread) {
        std::thread thread([&check] {
            // Puts the thread in the multithreaded apartment first, so the client's request for a
            // single-threaded one fails. It must outlive check().
            zelk::ScopedComInit mta(COINIT_MULTITHREADED);
            ASSERT_HR(S_OK, mta.Result());
            check();
        });
        thread.join();
    } else {
        check();
    }
}

// The rows follow the order of the connection's steps, from COM itself to Advise. The messages
// print an HRESULT as a signed decimal: E_OUTOFMEMORY, 0x8007000E, reads -2147024882, and
// 0x800401F3, an invalid class string, reads -2147221005.
INSTANTIATE_TEST_SUITE_P(
    Table, MORVComFailureTest,
    ::testing::Values(
        FailureCase{"ComInitializationFails", {}, true, true, "Unable to initialize COM", false, false},
        FailureCase{"ProgIdNotRegistered", {}, false, false, "Failed to create server instance. HR = -2147221005",
                    false, false},
        FailureCase{"CreationFails", With([](MessagingServerSetup& s) { s.createResult = E_OUTOFMEMORY; }), true,
                    false, "Failed to create server instance. HR = -2147024882", false, false},
        FailureCase{"NoConnectionPointContainer", With([](MessagingServerSetup& s) { s.offerContainer = false; }),
                    true, false, "connection point not supported.", true, false},
        FailureCase{"NoConnectionPointForTheEvents",
                    With([](MessagingServerSetup& s) { s.findResult = CONNECT_E_NOCONNECTION; }), true, false,
                    "connect point failed.", true, true},
        FailureCase{"AdviseFails", With([](MessagingServerSetup& s) { s.adviseResult = CONNECT_E_ADVISELIMIT; }), true,
                    false, "connect point failed.", true, true}),
    [](const ::testing::TestParamInfo<FailureCase>& tested) { return std::string(tested.param.name); });

}  // namespace
}  // namespace morv
