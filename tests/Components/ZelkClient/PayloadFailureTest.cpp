#include "Platform/Win32/Win32.h"
#include "Platform/Win32/StandIn/StandInControl.h"

#include "ClientFixture.h"

#include <gtest/gtest.h>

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
TEST_F(PayloadFailureTest, AnEventWhoseTextsCannotBeAllocatedIsNotSentAndNotReportedSent)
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
        EXPECT_FALSE(ZelkClientTestAccess::LogByZelkClient(action));
        EXPECT_TRUE(Events().empty());
        EXPECT_EQ(0, win32standin::LiveBstrCount());
        win32standin::ClearInjectedFailures();
    }

    // Through the facade: the next action sends the pending one, which is lost the same way.
    ASSERT_TRUE(ZelkClientUtil::LogAction(L"Open", L"File"));
    win32standin::InjectFailure(win32standin::Call::SysAllocString, 0, 1, 1);
    EXPECT_TRUE(ZelkClientUtil::LogAction(L"Save", L"File"));
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(0, win32standin::LiveBstrCount());
}

}  // namespace
}  // namespace zelk
