/*
 * Checks where logged lines end up: in a file, at the listeners, or in a default folder chosen
 * from the environment. The log folder and the listeners are set through the free functions in
 * kelvo::standin and hold for the whole process, so the fixture sets both before a test and resets
 * both after it. Its tests write through LogManager pointers, then compare the bytes on disk and
 * the lines heard. The last test does without the fixture: it changes environment variables, asks
 * for the folder after each change, and puts the variables back at its end.
 */
#include "KelvoTestSupport.h"
#include "TempFiles.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kelvo::FilePath;
using kelvo::LogManager;
using kelvo::LogTypeOfLogManager;
using zelk::test::ReadBytes;
using zelk::test::WidePath;
namespace standin = kelvo::standin;

using Heard = std::pair<LogTypeOfLogManager, std::wstring>;

// A log folder of its own (not made yet, so that writing must make it) and a listener.
class LogManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        standin::SetLogFolder(WidePath(m_logs));
        // The lambda captures this, so it must be removed before the fixture is destroyed;
        // TearDown does that.
        m_listener = standin::AddLogListener([this](LogTypeOfLogManager type, const std::wstring& text) {
            // The lock covers only the append, and this listener logs nothing itself, so a line
            // logged from inside another listener can enter here without meeting a lock its own
            // thread holds.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_heard.emplace_back(type, text);
        });
    }

    void TearDown() override
    {
        // A test may have removed this listener already, as the first one does, so a second
        // removal of the same id has to be harmless.
        standin::RemoveLogListener(m_listener);
        standin::SetLogFolder(L"");
    }

    std::vector<Heard> HeardLines()
    {
        // Returns a copy taken under the lock, so a comparison works on a list that no later line
        // can change.
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_heard;
    }

    zelk::test::TempFolder m_folder;
    // Built from m_folder, which must therefore stay declared above it: members are initialised in
    // order of declaration.
    fs::path m_logs = m_folder.Path() / "logs";
    standin::ListenerId m_listener = 0;
    std::mutex m_mutex;
    std::vector<Heard> m_heard;
};

TEST_F(LogManagerTest, WriteLineReachesTheFileAndTheListeners)
{
    LogManager* log = LogManager::Get();
    ASSERT_NE(nullptr, log);
    EXPECT_EQ(WidePath(m_logs / "host.log"), standin::GetLogFilePath(*log));

    log->WriteLine(kelvo::EnLogTypeInfo, L"first \u00FC\U0001F600", true);
    // The last argument differs from the call above, yet both lines must be in the file by the
    // time it is read.
    log->WriteLine(kelvo::EnLogTypeError, L"second", false);

    // The file holds UTF-8 with one newline per line: U+00FC becomes C3 BC and U+1F600 becomes F0
    // 9F 98 80. The listeners get the wide text without the newline.
    EXPECT_EQ("first \xC3\xBC\xF0\x9F\x98\x80\nsecond\n", ReadBytes(m_logs / "host.log"));
    const std::vector<Heard> expected = {{kelvo::EnLogTypeInfo, L"first \u00FC\U0001F600"},
                                         {kelvo::EnLogTypeError, L"second"}};
    EXPECT_EQ(expected, HeardLines());

    standin::RemoveLogListener(m_listener);
    log->WriteLine(kelvo::EnLogTypeInfo, L"third", true);
    EXPECT_EQ(expected, HeardLines());
    EXPECT_EQ("first \xC3\xBC\xF0\x9F\x98\x80\nsecond\nthird\n", ReadBytes(m_logs / "host.log"));
}

TEST_F(LogManagerTest, OneManagerPerNameAndFolder)
{
    const std::wstring other = m_folder.Wide();
    LogManager* host = LogManager::Get();
    EXPECT_EQ(host, LogManager::CreateOrGetForWrite(L"", L"", false));
    EXPECT_EQ(host, LogManager::CreateOrGetForWrite(L"host", L"", false));

    LogManager* named = LogManager::CreateOrGetForWrite(L"named", L"", false);
    LogManager* namedElsewhere = LogManager::CreateOrGetForWrite(L"named", other, false);
    EXPECT_NE(host, named);
    EXPECT_NE(named, namedElsewhere);
    // The truncate flag is no part of a manager's identity: asking with true finds the manager
    // made with false.
    EXPECT_EQ(named, LogManager::CreateOrGetForWrite(L"named", L"", true));
    EXPECT_EQ(namedElsewhere, LogManager::CreateOrGetForWrite(L"named", other, false));

    namedElsewhere->WriteLine(kelvo::EnLogTypeTracking, L"there", true);
    EXPECT_EQ("there\n", ReadBytes(m_folder.Path() / "named.log"));
    // Getting a manager makes no file. The one for this folder was asked for but never wrote, so
    // its named.log must not exist.
    EXPECT_FALSE(fs::exists(m_logs / "named.log"));
}

TEST_F(LogManagerTest, TruncateStartsTheFileAnewOnlyWhenFirstOpened)
{
    const std::wstring folder = m_folder.Wide();
    zelk::test::WriteBytes(m_folder.Path() / "kept.log", "old\n");
    zelk::test::WriteBytes(m_folder.Path() / "fresh.log", "old\n");

    LogManager::CreateOrGetForWrite(L"kept", folder, false)->WriteLine(kelvo::EnLogTypeGeneral, L"new", true);
    LogManager* fresh = LogManager::CreateOrGetForWrite(L"fresh", folder, true);
    fresh->WriteLine(kelvo::EnLogTypeGeneral, L"new", true);
    fresh->WriteLine(kelvo::EnLogTypeGeneral, L"newer", true);
    // The manager has its file open by now, so true does not empty it again: "old" went at the
    // first write, and "new", "newer" and "newest" all stay.
    LogManager::CreateOrGetForWrite(L"fresh", folder, true)->WriteLine(kelvo::EnLogTypeGeneral, L"newest", true);

    EXPECT_EQ("old\nnew\n", ReadBytes(m_folder.Path() / "kept.log"));
    EXPECT_EQ("new\nnewer\nnewest\n", ReadBytes(m_folder.Path() / "fresh.log"));
}

TEST_F(LogManagerTest, ListenersAreToldWhenTheFileCannotBeWritten)
{
    // A folder below a file can be made on no platform.
    zelk::test::WriteBytes(m_folder.Path() / "file", "x");
    standin::SetLogFolder(WidePath(m_folder.Path() / "file" / "logs"));

    // The failed write stays inside WriteLine, and the line still goes to the listeners.
    EXPECT_NO_THROW(LogManager::Get()->WriteLine(kelvo::EnLogTypeWarning, L"lost", true));

    const std::vector<Heard> expected = {{kelvo::EnLogTypeWarning, L"lost"}};
    EXPECT_EQ(expected, HeardLines());
}

TEST_F(LogManagerTest, ListenerMayLogAndRemoveItself)
{
    // Declared ahead of the lambda and captured by reference, because the id is known only once
    // AddLogListener returns.
    standin::ListenerId self = 0;
    int calls = 0;
    self = standin::AddLogListener([&](LogTypeOfLogManager, const std::wstring& text) {
        ++calls;
        // Removal comes before the nested WriteLine; otherwise the echo would call this listener
        // again, and so on without end.
        standin::RemoveLogListener(self);
        LogManager::Get()->WriteLine(kelvo::EnLogTypeDebug, L"echo of " + text, true);
    });

    LogManager::Get()->WriteLine(kelvo::EnLogTypeInfo, L"call", true);

    EXPECT_EQ(1, calls);
    EXPECT_EQ("call\necho of call\n", ReadBytes(m_logs / "host.log"));
    // The fixture's listener was added first and hears "call" before the echo is logged. The file
    // has the same order because a line is written before the listeners are told.
    const std::vector<Heard> expected = {{kelvo::EnLogTypeInfo, L"call"}, {kelvo::EnLogTypeDebug, L"echo of call"}};
    EXPECT_EQ(expected, HeardLines());
}

TEST_F(LogManagerTest, JournalLogIsInTheLogFolder)
{
    // The folder is given with a trailing separator, and GetFolderPath is expected to return it
    // without one.
    standin::SetLogFolder(WidePath(m_logs) + kelvo::test::Separator());

    kelvo::LogBase* journal = LogManager::Get()->GetJournalFullLogInstance();
    ASSERT_NE(nullptr, journal);
    EXPECT_EQ(WidePath(m_logs), journal->GetFolderPath());
    EXPECT_EQ(L"journal", journal->GetFileName());
    EXPECT_EQ(L".log", journal->GetFileExt());
    // The journal is shared: a manager of another name hands out the same object.
    EXPECT_EQ(journal, LogManager::CreateOrGetForWrite(L"named", L"", false)->GetJournalFullLogInstance());
}

// The default is a folder of the user's own, found as the platform keeps an application's state
// for its user; the temp folder only when none of that is known.
TEST(LogFolderTest, DefaultIsAFolderOfTheUsersOwn)
{
    const char* const variables[] = {"KELVO_LOG_DIR", "LOCALAPPDATA", "XDG_STATE_HOME", "HOME"};
    // An optional keeps "unset" apart from a set value, so the end of the test can remove what was
    // not there. The text is copied because later changes to the environment may invalidate
    // getenv's pointer.
    std::vector<std::optional<std::string>> saved;
    for (const char* name : variables) {
        const char* value = std::getenv(name);
        saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
    // ASCII: the narrow environment is in the ANSI code page on Windows.
    const std::string root = fs::current_path().root_path().u8string();
    const std::wstring wideRoot = kelvo::StringUtil::ToWString(root);
    // KELVO_LOG_DIR names the folder itself. The others are bases that get KelvoDevService
    // appended, HOME with .local and state in between.
    const struct {
        const char* set;  // the variables set, in the order above, the others unset
        std::wstring expected;
    } cases[] = {
        {"KELVO_LOG_DIR LOCALAPPDATA XDG_STATE_HOME HOME", wideRoot + L"kelvo-env-logs"},
        {"LOCALAPPDATA XDG_STATE_HOME HOME", FilePath::Combine(wideRoot + L"local-app-data", L"KelvoDevService")},
        {"XDG_STATE_HOME HOME", FilePath::Combine(wideRoot + L"xdg-state", L"KelvoDevService")},
        {"HOME", FilePath::Combine(FilePath::Combine(FilePath::Combine(wideRoot + L"home", L".local"), L"state"),
                                   L"KelvoDevService")},
        {"", WidePath(fs::temp_directory_path() / "KelvoDevService")},
    };
    // Parallel to variables: index i here is the value given to variables[i].
    const std::string values[] = {root + "kelvo-env-logs", root + "local-app-data", root + "xdg-state", root + "home"};
    standin::SetLogFolder(L"");
    for (const auto& row : cases) {
        SCOPED_TRACE(row.set);
        // The spaces make only whole names match; without them HOME would be found inside
        // XDG_STATE_HOME.
        const std::string set = std::string(" ") + row.set + " ";
        for (std::size_t i = 0; i < 4; ++i) {
            const bool on = set.find(std::string(" ") + variables[i] + " ") != std::string::npos;
            kelvo::test::SetEnvironment(variables[i], on ? values[i].c_str() : nullptr);
        }
        // The folder must follow the environment at each call, so a value kept from an earlier row
        // would fail here.
        EXPECT_EQ(row.expected, standin::GetLogFolder());
        EXPECT_EQ(row.expected, LogManager::Get()->GetJournalFullLogInstance()->GetFolderPath());
    }
    kelvo::test::SetEnvironment("KELVO_LOG_DIR", "");
    kelvo::test::SetEnvironment("LOCALAPPDATA", values[1].c_str());
    EXPECT_EQ(cases[1].expected, standin::GetLogFolder()) << "an empty variable counts as unset";

    zelk::test::TempFolder chosen;
    // A folder set by call wins over the environment, where LOCALAPPDATA is still set.
    standin::SetLogFolder(chosen.Wide());
    EXPECT_EQ(chosen.Wide(), standin::GetLogFolder());
    for (std::size_t i = 0; i < 4; ++i) kelvo::test::SetEnvironment(variables[i], saved[i] ? saved[i]->c_str() : nullptr);
}

}  // namespace
