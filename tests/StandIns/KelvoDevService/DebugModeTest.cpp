#include "KelvoTestSupport.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using kelvo::DebugMode;
using kelvo::DebugModeGroup;
namespace standin = kelvo::standin;

// Neither the environment of the test run nor an earlier call may decide a switch here.
class DebugModeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kelvo::test::SetEnvironment("KELVO_DEBUG_SWITCHES", nullptr);
        standin::ClearDebugSwitches();
    }
    void TearDown() override
    {
        // Repeated after the test, so that switches set here do not leak into tests that do not
        // use this fixture.
        kelvo::test::SetEnvironment("KELVO_DEBUG_SWITCHES", nullptr);
        standin::ClearDebugSwitches();
    }

    static DebugMode* Make(const std::wstring& name)
    {
        // The caller owns the result and must delete it, which also ends its registration. Only
        // the name matters to the tests that use this.
        return new DebugMode(name, L"Title", DebugModeGroup::EnGeneral, L"author", L"2024-01-01", L"description");
    }
};

bool IsRegistered(const std::wstring& name)
{
    // Held in a local so that begin and end below belong to the same list.
    const auto modes = standin::RegisteredDebugModes();
    return std::any_of(modes.begin(), modes.end(), [&](const auto& mode) { return mode.name == name; });
}

TEST_F(DebugModeTest, RegisteredWhileAlive)
{
    {
        DebugMode mode(L"Kelvo.Test.Network", L"Network trace", DebugModeGroup::EnNetwork, L"ana", L"2024-03-05",
                       L"Logs every request");
        EXPECT_EQ(L"Kelvo.Test.Network", mode.GetName());
        const auto modes = standin::RegisteredDebugModes();
        const auto it = std::find_if(modes.begin(), modes.end(),
                                     [](const auto& m) { return m.name == L"Kelvo.Test.Network"; });
        // Must stop the test here, because the lines below read through the iterator.
        ASSERT_NE(modes.end(), it);
        EXPECT_EQ(L"Network trace", it->title);
        EXPECT_EQ(DebugModeGroup::EnNetwork, it->group);
        EXPECT_EQ(L"ana", it->author);
        EXPECT_EQ(L"2024-03-05", it->date);
        EXPECT_EQ(L"Logs every request", it->description);
    }
    // The block above has ended the life of the mode, and its entry must have gone with it.
    EXPECT_FALSE(IsRegistered(L"Kelvo.Test.Network"));
}

TEST_F(DebugModeTest, OnByCall)
{
    std::unique_ptr<DebugMode> mode(Make(L"Kelvo.Test.A"));
    std::unique_ptr<DebugMode> other(Make(L"Kelvo.Test.B"));
    EXPECT_FALSE(mode->IsOn());

    standin::SetDebugSwitch(L"Kelvo.Test.A", true);
    EXPECT_TRUE(mode->IsOn());
    // The switch belongs to one name, so a mode with another name stays off.
    EXPECT_FALSE(other->IsOn());
    standin::SetDebugSwitch(L"Kelvo.Test.A", false);
    EXPECT_FALSE(mode->IsOn());
    standin::SetDebugSwitch(L"Kelvo.Test.A", true);
    standin::ClearDebugSwitches();
    EXPECT_FALSE(mode->IsOn());

    // The host may turn a switch on before its owner is loaded.
    standin::SetDebugSwitch(L"Kelvo.Test.Later", true);
    std::unique_ptr<DebugMode> later(Make(L"Kelvo.Test.Later"));
    EXPECT_TRUE(later->IsOn());
}

TEST_F(DebugModeTest, OnByEnvironmentUnlessACallSaysOtherwise)
{
    // Mixes both separators, a space after a comma and empty entries at the end; none of these may
    // spoil the names around them.
    kelvo::test::SetEnvironment("KELVO_DEBUG_SWITCHES", "Kelvo.One, Kelvo.Two;Kelvo.Three,,");
    const struct {
        const wchar_t* name;
        bool on;
    } cases[] = {
        {L"Kelvo.One", true}, {L"Kelvo.Two", true},  {L"Kelvo.Three", true},
        {L"Kelvo.Tw", false}, {L"Kelvo", false},     {L"kelvo.one", false},
    };
    // Names match whole and by case: "Kelvo.Tw" is only the beginning of a listed name, and
    // "kelvo.one" differs in case, so both stay off.
    for (const auto& c : cases) {
        SCOPED_TRACE(kelvo::StringUtil::ToString(c.name));
        std::unique_ptr<DebugMode> mode(Make(c.name));
        EXPECT_EQ(c.on, mode->IsOn());
    }

    std::unique_ptr<DebugMode> two(Make(L"Kelvo.Two"));
    std::unique_ptr<DebugMode> tw(Make(L"Kelvo.Tw"));
    // The calls go against the environment in both directions: a listed name is turned off and an
    // unlisted one on.
    standin::SetDebugSwitch(L"Kelvo.Two", false);
    standin::SetDebugSwitch(L"Kelvo.Tw", true);
    EXPECT_FALSE(two->IsOn());
    EXPECT_TRUE(tw->IsOn());
    // Drops only what the calls said. The same two objects then follow the environment again, so
    // their state is not fixed when they are made.
    standin::ClearDebugSwitches();
    EXPECT_TRUE(two->IsOn());
    EXPECT_FALSE(tw->IsOn());
}

TEST(DebugMessageMgrTest, ShowDebugWarnReachesListenersAndStandardError)
{
    kelvo::DebugMessageMgr* mgr = kelvo::DebugMessageMgr::GetDebugMessageMgr();
    ASSERT_NE(nullptr, mgr);
    EXPECT_EQ(mgr, kelvo::DebugMessageMgr::GetDebugMessageMgr());

    std::vector<standin::DebugWarn> heard;
    // The listener refers to heard, so it has to be removed by its id before heard goes out of
    // scope.
    const standin::ListenerId id = standin::AddDebugWarnListener([&](const standin::DebugWarn& w) { heard.push_back(w); });

    // The line is printed as file(line) function: text. A null file or function prints as nothing,
    // which leaves "(0) : x" in the second row.
    const struct {
        const char* what;
        const char* file;
        int line;
        const char* function;
        std::wstring text;
        std::string printed;
    } cases[] = {
        {"full", "src/Table.cpp", 42, "Load", L"bad row \u00FC", "kelvo debug warning: src/Table.cpp(42) Load: bad row \xC3\xBC\n"},
        {"no file, no function", nullptr, 0, nullptr, L"x", "kelvo debug warning: (0) : x\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied for each row, so that the count of 1 below means one call of the listener per
        // warning.
        heard.clear();
        ::testing::internal::CaptureStderr();
        mgr->ShowDebugWarn(c.file, c.line, c.function, c.text, L"ana", L"2024-03-05");
        EXPECT_EQ(c.printed, ::testing::internal::GetCapturedStderr());

        ASSERT_EQ(1u, heard.size());
        // A null pointer reaches the listener as an empty string, so a listener need not check for
        // null.
        EXPECT_EQ(c.file ? c.file : "", heard[0].file);
        EXPECT_EQ(c.line, heard[0].line);
        EXPECT_EQ(c.function ? c.function : "", heard[0].function);
        EXPECT_EQ(c.text, heard[0].text);
        EXPECT_EQ(L"ana", heard[0].author);
        EXPECT_EQ(L"2024-03-05", heard[0].date);
    }

    standin::RemoveDebugWarnListener(id);
    heard.clear();
    ::testing::internal::CaptureStderr();
    // Standard error is captured here only to keep this warning out of the test output; the
    // captured text is dropped.
    mgr->ShowDebugWarn("a.cpp", 1, "F", L"unheard", L"", L"");
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(heard.empty());
}

}  // namespace
