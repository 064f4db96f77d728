/*
 * Checks the new-handler that Start installs and Stop takes away: what it logs, when it warns and
 * throws, and how it passes on to a handler the host had installed. Most tests fetch the handler
 * with std::get_new_handler and call it directly, so no memory has to run out. The host handlers'
 * counters are never reset and are compared with absolute numbers, so each test counts on a
 * process of its own.
 */
#include "Platform/Win32/Win32.h"

#include "StandIns/KelvoDevService/KelvoStandIn.h"
#include "ZelkClientUtil.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <new>
#include <string>
#include <vector>

namespace zelk {
namespace {

// A new-handler is a plain function pointer and cannot capture anything, so its count has to live
// outside the fixture.
int s_hostHandlerCalls = 0;
void HostHandler() { ++s_hostHandlerCalls; }

// Records what the handler leaves in the host's log and the platform's warnings.
class NewHandlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_logId = kelvo::standin::AddLogListener([this](kelvo::LogTypeOfLogManager type, const std::wstring& text) {
            if (type == kelvo::EnLogTypeTracking && text == L"Out_Of_Memory") ++m_outOfMemoryLines;
        });
        m_warnId = kelvo::standin::AddDebugWarnListener(
            [this](const kelvo::standin::DebugWarn& warn) { m_warnings.push_back(warn); });
    }
    void TearDown() override
    {
        // Both listeners capture this, so they have to go before the fixture is destroyed.
        // Clearing the handler then leaves none behind, whatever the test installed.
        kelvo::standin::RemoveLogListener(m_logId);
        kelvo::standin::RemoveDebugWarnListener(m_warnId);
        std::set_new_handler(nullptr);
    }

    int m_outOfMemoryLines = 0;
    std::vector<kelvo::standin::DebugWarn> m_warnings;
    kelvo::standin::ListenerId m_logId = 0;
    kelvo::standin::ListenerId m_warnId = 0;
};

TEST_F(NewHandlerTest, WithoutAnEarlierHandlerItLogsWarnsOnceAndThrows)
{
    ZelkClientUtil::Start();
    const std::new_handler installed = std::get_new_handler();
    ASSERT_NE(nullptr, installed);
    EXPECT_THROW(installed(), std::bad_alloc);

    EXPECT_EQ(1, m_outOfMemoryLines);
    ASSERT_EQ(1u, m_warnings.size());
    const kelvo::standin::DebugWarn& warn = m_warnings[0];
    // Only part of the path is compared, because the folder in front of it depends on where the
    // build runs.
    EXPECT_NE(std::string::npos, warn.file.find("ZelkClientUtil")) << warn.file;
    EXPECT_GT(warn.line, 0);
    EXPECT_EQ("`anonymous-namespace'::ZelkClientNewHandler", warn.function);
    EXPECT_EQ(L"std::bad_alloc()", warn.text);
    EXPECT_EQ(L"2020/09/07", warn.date);
    EXPECT_FALSE(warn.author.empty());
}

TEST_F(NewHandlerTest, WithAHostHandlerItLogsAndPassesOnWithoutWarning)
{
    std::set_new_handler(HostHandler);
    ZelkClientUtil::Start();
    const std::new_handler installed = std::get_new_handler();
    ASSERT_NE(HostHandler, installed);
    // Each call writes one line and then runs the host's handler, so two calls give 2 and 2. The
    // library throws nothing itself here, hence no warning.
    installed();
    installed();
    EXPECT_EQ(2, s_hostHandlerCalls);
    EXPECT_EQ(2, m_outOfMemoryLines);
    EXPECT_TRUE(m_warnings.empty());

    ZelkClientUtil::Stop();
    EXPECT_EQ(HostHandler, std::get_new_handler()) << "Stop puts the host's handler back";
}

TEST_F(NewHandlerTest, ASecondStartKeepsTheHandlerSavedByTheFirst)
{
    std::set_new_handler(HostHandler);
    ZelkClientUtil::Start();
    // The handler in place is now the library's own. Saving it as the host's would make it call
    // itself without end.
    ZelkClientUtil::Start();
    std::get_new_handler()();
    EXPECT_EQ(1, s_hostHandlerCalls) << "the library's handler must not have saved itself";
    ZelkClientUtil::Stop();
    EXPECT_EQ(HostHandler, std::get_new_handler());
}

int s_secondHostHandlerCalls = 0;
void SecondHostHandler() { ++s_secondHostHandlerCalls; }

TEST_F(NewHandlerTest, ASecondStartSavesAHandlerTheHostInstalledSinceTheFirst)
{
    std::set_new_handler(HostHandler);
    ZelkClientUtil::Start();
    // The host replaces the library's handler between the two Starts. The second Start must save
    // this one and forget the first, so the counts are 0 and 1 and Stop restores the second.
    std::set_new_handler(SecondHostHandler);
    ZelkClientUtil::Start();
    std::get_new_handler()();
    EXPECT_EQ(0, s_hostHandlerCalls);
    EXPECT_EQ(1, s_secondHostHandlerCalls);
    ZelkClientUtil::Stop();
    EXPECT_EQ(SecondHostHandler, std::get_new_handler());
}

TEST_F(NewHandlerTest, ALogListenerThatRunsTheHandlerAgainDoesNotRecurse)
{
    ZelkClientUtil::Start();
    const std::new_handler installed = std::get_new_handler();
    int reentries = 0;
    const kelvo::standin::ListenerId reenter =
        kelvo::standin::AddLogListener([&](kelvo::LogTypeOfLogManager, const std::wstring& text) {
            // The limit keeps the test finite if the guard fails: at most four nested calls are
            // made. With the guard working, the nested call logs nothing, so the count stops at 1.
            if (text != L"Out_Of_Memory" || reentries++ > 3) return;
            installed();  // as an allocation failing inside the log would
        });
    EXPECT_THROW(installed(), std::bad_alloc);
    kelvo::standin::RemoveLogListener(reenter);
    EXPECT_EQ(1, reentries);
    EXPECT_EQ(1, m_outOfMemoryLines);
    EXPECT_EQ(1u, m_warnings.size());
}

TEST_F(NewHandlerTest, StopWithoutStartKeepsTheHostsHandler)
{
    std::set_new_handler(HostHandler);
    // Nothing was saved, so restoring here would replace the host's handler with an empty one.
    ZelkClientUtil::Stop();
    EXPECT_EQ(HostHandler, std::get_new_handler());
}

TEST_F(NewHandlerTest, AfterStopTheLibrarysHandlerIsGone)
{
    ZelkClientUtil::Start();
    ZelkClientUtil::Stop();
    EXPECT_EQ(nullptr, std::get_new_handler());
}

#if !defined(ZELK_SANITIZER_BUILD)
// Under AddressSanitizer an impossible allocation never reaches the new-handler; the tests above
// drive the handler directly there.
TEST_F(NewHandlerTest, AnImpossibleAllocationEndsInBadAlloc)
{
    ZelkClientUtil::Start();
    // Volatile hides the value from the optimizer, so the allocation is really attempted. The
    // handler throws on its first call, which ends operator new's retries and explains the single
    // line and warning.
    volatile std::size_t huge = static_cast<std::size_t>(-1) / 2;
    EXPECT_THROW(::operator delete(::operator new(huge)), std::bad_alloc);
    EXPECT_EQ(1, m_outOfMemoryLines);
    EXPECT_EQ(1u, m_warnings.size());
}
#endif

}  // namespace
}  // namespace zelk
