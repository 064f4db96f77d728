#include "Platform/Win32/Win32.h"
#include "Platform/Win32/StandIn/StandInControl.h"

#include "ClientFixture.h"

#include <gtest/gtest.h>

namespace zelk {
namespace {

class FaultReportFailureTest : public test::StartedClient {
protected:
    void TearDown() override
    {
        win32standin::ClearInjectedFailures();
        test::StartedClient::TearDown();
    }
};

TEST_F(FaultReportFailureTest, AFailedConversionRaisesTheComErrorAndSendsNothing)
{
    win32standin::InjectFailure(win32standin::Call::MultiByteToWideChar, ERROR_NO_UNICODE_TRANSLATION);
    try {
        ZelkClientUtil::ReportFaultOnApplicationAbort();
        ADD_FAILURE() << "no exception";
    } catch (const _com_error& error) {
        EXPECT_HR(HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION), error.Error());
    }
    EXPECT_TRUE(standins::TrackingServerStandIn::Calls().empty());
}

TEST_F(FaultReportFailureTest, AFailedAllocationRaisesOutOfMemory)
{
    win32standin::InjectFailure(win32standin::Call::SysAllocString, 0);
    try {
        ZelkClientUtil::ReportFaultOnApplicationAbort();
        ADD_FAILURE() << "no exception";
    } catch (const _com_error& error) {
        EXPECT_HR(E_OUTOFMEMORY, error.Error());
    }
    EXPECT_TRUE(standins::TrackingServerStandIn::Calls().empty());
    EXPECT_EQ(0, win32standin::LiveBstrCount());
}

}  // namespace
}  // namespace zelk
