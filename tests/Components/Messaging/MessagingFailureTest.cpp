#include "Platform/Win32/Win32.h"
#include "Platform/Win32/Win32StandIn/StandInControl.h"

#include "MORVCom.h"
#include "MessagingServerFixture.h"
#include "MessagingTestSupport.h"

#include <gtest/gtest.h>

#include <new>
#include <vector>

namespace morv {
namespace {

using zelk::standins::MessagingCall;
using zelk::standins::MessagingServerStandIn;
using Kind = MessagingCall::Kind;

size_t CallsOf(Kind kind)
{
    size_t count = 0;
    for (const MessagingCall& call : MessagingServerStandIn::Calls()) count += call.kind == kind ? 1 : 0;
    return count;
}

class MessagingFailureTest : public ::testing::Test {
protected:
    void TearDown() override { win32standin::ClearInjectedFailures(); }

    zelk::test::ScopedMessagingServer m_server;
};

// A text that cannot be allocated must not reach the server as a null: the message never left.
TEST_F(MessagingFailureTest, ASendWhoseTextCannotBeAllocatedCallsNothingAndReturnsFalse)
{
    test::EventRecorder<MORVCom> client("a", "b", "c");
    for (const auto& operation : test::kSendOperations) {
        for (const int failing : {0, 1}) {
            SCOPED_TRACE(testing::Message() << zelk::standins::KindName(operation.kind) << ", text " << failing + 1);
            MessagingServerStandIn::ClearCalls();
            win32standin::InjectFailure(win32standin::Call::SysAllocString, 0, failing, 1);
            EXPECT_FALSE((client.*operation.send)("to", "text"));
            EXPECT_EQ(0u, CallsOf(operation.kind));
            EXPECT_EQ(0, win32standin::LiveBstrCount());
        }
    }
    win32standin::ClearInjectedFailures();
    EXPECT_TRUE(client.SendMsgByClient("to", "text")) << "the next send goes again";
}

// The registration never reaches the server with a text missing: the construction fails for
// want of memory, after ending the subscription it made, so the server holds no sink of it.
TEST_F(MessagingFailureTest, ATextThatCannotBeAllocatedFailsTheConstructionAndEndsTheSubscription)
{
    for (const int failing : {0, 1, 2}) {
        SCOPED_TRACE(testing::Message() << "text " << failing + 1);
        MessagingServerStandIn::ClearCalls();
        win32standin::InjectFailure(win32standin::Call::SysAllocString, 0, failing, 1);
        test::StandardOutputCapture output;
        EXPECT_THROW(test::EventRecorder<MORVCom> client("a", "b", "c"), std::bad_alloc);
        EXPECT_EQ(0u, CallsOf(Kind::Initialize));
        EXPECT_EQ(1u, CallsOf(Kind::Advise));
        EXPECT_EQ(1u, CallsOf(Kind::Unadvise));
        EXPECT_TRUE(output.Lines().empty());
    }
    EXPECT_EQ(0, win32standin::LiveBstrCount());
    win32standin::ClearInjectedFailures();
    test::EventRecorder<MORVCom> client("a", "b", "c");
    EXPECT_EQ(1u, CallsOf(Kind::Initialize));
}

}  // namespace
}  // namespace morv
