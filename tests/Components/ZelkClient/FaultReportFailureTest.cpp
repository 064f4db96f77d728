/*
 * Makes one Win32 call inside the fault report fail and checks that the caller gets a _com_error
 * with the matching HRESULT, that the server receives nothing and that no BSTR stays allocated.
 * Each row of the failure table becomes one run of the parameterized test. An injected failure
 * stays set until TearDown clears it.
 */
#include "Platform/Win32/Win32.h"
#include "Platform/Win32/Win32StandIn/StandInControl.h"

#include "ClientFixture.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace zelk {
namespace {

struct FailureCase {
    const char* name;
    win32standin::Call call;
    long code;         // what the failing call reports
    HRESULT expected;  // what the raised _com_error carries
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class FaultReportFailureTest : public test::StartedClient, public ::testing::WithParamInterface<FailureCase> {
protected:
    void TearDown() override
    {
        // Cleared before the base class calls Stop, which could otherwise run into the injected
        // failure.
        win32standin::ClearInjectedFailures();
        test::StartedClient::TearDown();
    }
};

TEST_P(FaultReportFailureTest, RaisesTheComErrorAndSendsNothing)
{
    const FailureCase& c = GetParam();
    win32standin::InjectFailure(c.call, c.code);
    try {
        ZelkClientUtil::ReportFaultOnApplicationAbort();
        ADD_FAILURE() << "no exception";
    } catch (const _com_error& error) {
        EXPECT_HR(c.expected, error.Error());
    }
    EXPECT_TRUE(standins::TrackingServerStandIn::Calls().empty());
    EXPECT_EQ(0, win32standin::LiveBstrCount());
}

// The conversion's error 1113 comes out as HRESULT 0x80070459. A failed SysAllocString only
// returns null, so its code is 0 and E_OUTOFMEMORY is expected.
const FailureCase kFailures[] = {
    {"FailedConversion", win32standin::Call::MultiByteToWideChar, ERROR_NO_UNICODE_TRANSLATION,
     HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION)},
    {"FailedAllocation", win32standin::Call::SysAllocString, 0, E_OUTOFMEMORY},
};

INSTANTIATE_TEST_SUITE_P(Failures, FaultReportFailureTest, ::testing::ValuesIn(kFailures),
                         [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
}  // namespace zelk
