#include "Platform/Win32/Win32.h"
#include "Platform/Win32/Win32StandIn/StandInControl.h"

#include "ClientFixture.h"

#include <gtest/gtest.h>

#include <new>

namespace zelk {
namespace {

class PayloadFailureTest : public test::StartedClient {
protected:
    void TearDown() override
    {
        win32standin::ClearInjectedFailures();
        test::StartedClient::TearDown();
    }
};

// The name's BSTR is made first, the payload's second: either one failing means no event.
TEST_F(PayloadFailureTest, AnEventWhoseTextsCannotBeAllocatedIsNotSentAndRaisesBadAlloc)
{
    const struct {
        const char* which;
        int after;  // successful allocations before the failing one
    } cases[] = {{"the name", 0}, {"the payload", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.which);
        ZelkClientUtil::Action action;
        action.Fill(1, L"Open", L"File");
        win32standin::InjectFailure(win32standin::Call::SysAllocString, 0, c.after, 1);
        EXPECT_THROW(ZelkClientTestAccess::LogByZelkClient(action), std::bad_alloc);
        EXPECT_TRUE(Events().empty());
        EXPECT_EQ(0, win32standin::LiveBstrCount());
        win32standin::ClearInjectedFailures();
    }

    // Through the facade: the call that sends the pending action raises, and the action stays
    // pending, so the next call sends it; nothing is lost unsaid.
    ASSERT_TRUE(ZelkClientUtil::LogAction(L"Open", L"File"));
    win32standin::InjectFailure(win32standin::Call::SysAllocString, 0, 1, 1);
    EXPECT_THROW(ZelkClientUtil::LogAction(L"Save", L"File"), std::bad_alloc);
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(0, win32standin::LiveBstrCount());
    win32standin::ClearInjectedFailures();
    EXPECT_TRUE(ZelkClientUtil::LogAction(L"Save", L"File"));
    ASSERT_EQ(1u, Events().size());
}

}  // namespace
}  // namespace zelk
