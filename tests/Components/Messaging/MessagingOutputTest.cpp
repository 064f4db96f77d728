#include "Platform/Win32/Win32.h"

#include "ChildProcess.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace morv {
namespace {

std::string LineOf(char step)
{
    switch (step) {
    case 'N': return "Unable to initialize COM";
    case 'W': return "Invalid interface.";
    case 'h': return "host narrow";
    case 'H': return "host wide";
    }
    return "?";
}

// Lines as the parent reads them; Windows' text mode ends each with "\r\n".
std::vector<std::string> LinesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Steps of the probe program (see MessagingOutputProbe.cpp): narrow and wide messages of the
// library in both orders, and after the host has used stdout narrow or wide itself.
class MessagingOutputTest : public ::testing::TestWithParam<const char*> {};

TEST_P(MessagingOutputTest, EveryMessageReachesTheRealStandardOutputInOrder)
{
    const std::string steps = GetParam();
    std::vector<std::string> expected;
    for (char step : steps) expected.push_back(LineOf(step));

    const zelk::test::ChildOutput child = zelk::test::RunAndReadStdout(
        zelk::test::ProgramBesideThisOne(zelk::test::Wide(ZELK_OUTPUT_PROBE_FILE_NAME)),
        {zelk::test::Wide(steps.c_str())});
    ASSERT_EQ(0, child.exitCode) << child.text;
    EXPECT_EQ(expected, LinesOf(child.text));
}

INSTANTIATE_TEST_SUITE_P(Orders, MessagingOutputTest,
                         ::testing::Values("NWNW", "WNWN", "hWN", "HNW", "HWN"),
                         [](const ::testing::TestParamInfo<const char*>& tested) { return std::string(tested.param); });

// The probe stops with 2 at its first unknown step: the code arrives as the program gave it, and
// one argument with a space and quotes arrives as one argument.
TEST(ChildProcess, HandsOverTheExitCodeAndEachArgumentWhole)
{
    const std::wstring probe = zelk::test::ProgramBesideThisOne(zelk::test::Wide(ZELK_OUTPUT_PROBE_FILE_NAME));
    const zelk::test::ChildOutput stopped = zelk::test::RunAndReadStdout(probe, {L"h 'x\""});
    EXPECT_EQ(2, stopped.exitCode);
    EXPECT_EQ(std::vector<std::string>{LineOf('h')}, LinesOf(stopped.text));

    EXPECT_EQ(2, zelk::test::RunAndReadStdout(probe, {L"h", L"h"}).exitCode);
    EXPECT_EQ(-1, zelk::test::RunAndReadStdout(probe + L"-missing", {}).exitCode);
}

}  // namespace
}  // namespace morv
