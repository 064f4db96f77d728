#include "Platform/Win32/Win32.h"
#include "Platform/Win32/Win32StandIn/StandInControl.h"

#include "Components/ZelkClient/ClientFixture.h"
#include "ZelkClientC.h"

#include <gtest/gtest.h>

namespace zelk {
namespace {

class CInterfaceFaultReportTest : public test::StartedClient {
protected:
    void TearDown() override
    {
        win32standin::ClearInjectedFailures();
        test::StartedClient::TearDown();
    }
};

TEST_F(CInterfaceFaultReportTest, AFailureToMakeTheRecordBecomesItsStatus)
{
    struct Case {
        const char* name;
        win32standin::Call call;
        DWORD error;
        int status;
    };
    for (const Case& row : {Case{"allocation", win32standin::Call::SysAllocString, 0, ZELK_E_OUT_OF_MEMORY},
                            Case{"conversion", win32standin::Call::MultiByteToWideChar, ERROR_NO_UNICODE_TRANSLATION,
                                 ZELK_E_FAILED}}) {
        SCOPED_TRACE(row.name);
        win32standin::InjectFailure(row.call, row.error);
        EXPECT_EQ(row.status, ZelkClient_ReportFaultOnApplicationAbort());
        win32standin::ClearInjectedFailures();
    }
    EXPECT_TRUE(standins::TrackingServerStandIn::Calls().empty());
    // The same client reports normally once the failures are cleared, so a failed report does not
    // disable it.
    EXPECT_EQ(ZELK_OK, ZelkClient_ReportFaultOnApplicationAbort());
    EXPECT_EQ(1u, standins::TrackingServerStandIn::Calls().size());
}

}  // namespace
}  // namespace zelk
