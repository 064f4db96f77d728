#include "Platform/Win32/Win32.h"

#include "MessagingServerFixture.h"
#include "ZelkClientC.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelk {
namespace {

using standins::EventArg;
using standins::MessagingCall;
using standins::MessagingServerStandIn;

// What the host's functions were given: the event, its context and its texts.
struct Received {
    std::vector<std::string> lines;
};

// The contexts in these tests are C strings or null, so the cast is valid and a recorded line
// shows which context arrived.
std::string ContextName(void* context) { return context ? static_cast<const char*>(context) : "null"; }
// The context pointer already carries a name to be checked, so the functions find the record here.
// It is set between SetUp and TearDown only, so no event may be delivered outside them.
Received* s_received = nullptr;

void ZELK_CALL OnLocal(void* context, const char* a, const char* b, const char* c)
{
    s_received->lines.push_back("local " + ContextName(context) + " " + a + "|" + b + "|" + c);
}
void ZELK_CALL OnUser(void* context, const char* a, const char* b)
{
    s_received->lines.push_back("user " + ContextName(context) + " " + a + "|" + b);
}
void ZELK_CALL OnServer(void* context, const char* a)
{
    s_received->lines.push_back("server " + ContextName(context) + " " + a);
}
void ZELK_CALL OnStatus(void* context, int status)
{
    s_received->lines.push_back("status " + ContextName(context) + " " + std::to_string(status));
}

class CMessagingTest : public ::testing::Test {
protected:
    void SetUp() override { s_received = &m_received; }
    void TearDown() override { s_received = nullptr; }

    static void DeliverAll()
    {
        MessagingServerStandIn::Deliver(1, {EventArg::Int(-3)});
        MessagingServerStandIn::Deliver(2, {EventArg::Text(L"l1"), EventArg::Text(L"l2"), EventArg::Text(L"l3")});
        MessagingServerStandIn::Deliver(3, {EventArg::Text(L"s\u00E9")});
        MessagingServerStandIn::Deliver(4, {EventArg::Text(L"u1"), EventArg::Text(L"u2")});
    }

    test::ScopedMessagingServer m_server;
    Received m_received;
    // The arrays are not const because a context is passed as a plain void pointer. Each size
    // includes the terminating zero.
    char m_local[6] = "local";
    char m_user[5] = "user";
    char m_serverName[7] = "server";
    char m_status[7] = "status";
};

TEST_F(CMessagingTest, EventsReachTheHostsFunctionsWithTheirContexts)
{
    const ZelkMessagingEvents events{sizeof(ZelkMessagingEvents), OnLocal, m_local, OnUser, m_user, OnServer, m_serverName, OnStatus, m_status};
    ZelkMessagingClient* client = nullptr;
    ASSERT_EQ(ZELK_OK, ZelkMessaging_Create("t1", "t2", "t3", &events, &client));
    ASSERT_NE(nullptr, client);
    EXPECT_EQ(1u, MessagingServerStandIn::SubscriberCount());

    DeliverAll();
    // The lines follow the order of delivery, not that of the struct. U+00E9 arrives as the two
    // UTF-8 bytes C3 A9.
    EXPECT_EQ((std::vector<std::string>{"status status -3", "local local l1|l2|l3", "server server s\xC3\xA9",
                                        "user user u1|u2"}),
              m_received.lines);

    EXPECT_EQ(ZELK_OK, ZelkMessaging_Destroy(client));
    EXPECT_EQ(0u, MessagingServerStandIn::SubscriberCount());
    // Destroy must give up the server object as well as the subscription.
    EXPECT_EQ(0, MessagingServerStandIn::LiveObjects());
}

TEST_F(CMessagingTest, AnEventWithoutAFunctionIsSkipped)
{
    // Only the status event has a function; a client without events at all receives them too.
    ZelkMessagingEvents events{};
    // The size is needed even in an otherwise empty struct, because Create refuses a size of 0.
    events.size = sizeof events;
    events.statusChanged = OnStatus;
    ZelkMessagingClient* some = nullptr;
    ZelkMessagingClient* none = nullptr;
    ASSERT_EQ(ZELK_OK, ZelkMessaging_Create("a", "b", "c", &events, &some));
    ASSERT_EQ(ZELK_OK, ZelkMessaging_Create("a", "b", "c", nullptr, &none));
    // A client subscribes even when it was given no events, so the server delivers to both.
    ASSERT_EQ(2u, MessagingServerStandIn::SubscriberCount());

    DeliverAll();
    // Four events go to two clients, yet one line is recorded. Its context was left null, and that
    // null is handed on to the function.
    EXPECT_EQ(std::vector<std::string>{"status null -3"}, m_received.lines);
    EXPECT_EQ(ZELK_OK, ZelkMessaging_Destroy(some));
    EXPECT_EQ(ZELK_OK, ZelkMessaging_Destroy(none));
}

TEST_F(CMessagingTest, TheSendsReportWhatTheServerAnsweredAndNothingOnceStopped)
{
    using Send = int(ZELK_CALL*)(ZelkMessagingClient*, const char*, const char*);
    struct Case {
        const char* name;
        Send send;
        MessagingCall::Kind kind;
    };
    const Case sends[] = {{"SendMsgByClient", ZelkMessaging_SendMsgByClient, MessagingCall::Kind::SendMsgByClient},
                          {"SendMsgByUser", ZelkMessaging_SendMsgByUser, MessagingCall::Kind::SendMsgByUser},
                          {"SendNetMsgByUser", ZelkMessaging_SendNetMsgByUser, MessagingCall::Kind::SendNetMsgByUser}};
    ZelkMessagingClient* client = nullptr;
    ASSERT_EQ(ZELK_OK, ZelkMessaging_Create("a", "b", "c", nullptr, &client));
    ASSERT_EQ(ZELK_OK, ZelkMessaging_Start(client));

    for (const Case& row : sends) {
        SCOPED_TRACE(row.name);
        // Puts back the accepting answer, since the previous row ended with a refusing server.
        MessagingServerStandIn::Configure({});
        MessagingServerStandIn::ClearCalls();
        EXPECT_EQ(ZELK_OK, row.send(client, "bob", "h\xC3\xAF"));
        const auto calls = MessagingServerStandIn::Calls();
        ASSERT_EQ(1u, calls.size());
        EXPECT_EQ(row.kind, calls[0].kind);
        EXPECT_EQ(L"bob", calls[0].args[0].text);
        EXPECT_EQ(L"h\u00EF", calls[0].args[1].text);

        standins::MessagingServerSetup refusing;
        refusing.sendFlag = 0;
        // With a send flag of 0 the server gets the message but declines it, which must become
        // "not done" and not an error.
        MessagingServerStandIn::Configure(refusing);
        EXPECT_EQ(ZELK_NOT_DONE, row.send(client, "bob", "hi"));
        EXPECT_EQ(ZELK_E_BAD_ARGUMENT, row.send(client, nullptr, "hi"));
        EXPECT_EQ(ZELK_E_BAD_ARGUMENT, row.send(client, "bob", nullptr));
        // Two calls were recorded, the accepted send and the declined one. The two with a null
        // text were refused before reaching the server.
        EXPECT_EQ(2u, MessagingServerStandIn::Calls().size());
    }

    // The server accepts again from here, so "not done" below can come only from the client being
    // stopped.
    MessagingServerStandIn::Configure({});
    ASSERT_EQ(ZELK_OK, ZelkMessaging_Stop(client));
    // Cleared after Stop, so that whatever Stop itself called is not counted against the sends.
    MessagingServerStandIn::ClearCalls();
    for (const Case& row : sends) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ZELK_NOT_DONE, row.send(client, "bob", "hi"));
    }
    EXPECT_TRUE(MessagingServerStandIn::Calls().empty());
    EXPECT_EQ(ZELK_OK, ZelkMessaging_Destroy(client));
}

}  // namespace
}  // namespace zelk
