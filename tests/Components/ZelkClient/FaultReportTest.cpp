/*
 * Sends a fault report from a started client and checks what the recording server received, both
 * as raw text and as parsed JSON. A test sets the product's further log files, triggers the
 * report, and passes the text through ReportText, Parse and LogFiles to get the list of paths. The
 * expected list begins with the journal, followed by the product's paths in their order with
 * backslashes turned into slashes. The tests at the end cover lists that are too long for the
 * record.
 */
#include "Platform/Win32/Win32.h"

#include "AnsiCodePage.h"
#include "ClientFixture.h"
#include "ReportedLogPath.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <string>
#include <vector>

namespace zelk {
namespace {

using standins::TrackingCall;
using standins::TrackingServerStandIn;

class FaultReportTest : public test::StartedClient {
protected:
    // The one report the server received, as text.
    static std::wstring ReportText()
    {
        std::vector<std::wstring> reports;
        for (const auto& call : TrackingServerStandIn::Calls()) {
            if (call.kind == TrackingCall::Kind::ReportFault) reports.push_back(call.args[0].text);
        }
        // A fatal assertion cannot be used in a function that returns a value, so a missing report
        // is recorded as a failure and an empty text is returned instead of indexing an empty
        // vector.
        EXPECT_EQ(1u, reports.size());
        return reports.empty() ? std::wstring() : reports[0];
    }

    // The record the text was read from, parsed.
    static Json::Value Parse(const std::wstring& text)
    {
        // The report reached the server through the ANSI code page, so the text is turned back
        // into the bytes it was read from, which are the UTF-8 that the parser expects.
        const std::string utf8 = test::AnsiCodePageBytes(text);
        Json::Value root;
        Json::CharReaderBuilder builder;
        // Makes the parser refuse anything after the closing brace, so leftover bytes behind the
        // record fail the test.
        builder["failIfExtra"] = true;
        std::string errors;
        const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        EXPECT_TRUE(reader->parse(utf8.data(), utf8.data() + utf8.size(), &root, &errors)) << errors << "\n" << utf8;
        return root;
    }

    static std::vector<std::wstring> LogFiles(const Json::Value& report)
    {
        std::vector<std::wstring> files;
        for (const Json::Value& file : report["log_file_full_path"]) files.push_back(kelvo::StringUtil::ToWString(file.asString()));
        return files;
    }

    std::wstring JournalPath() const
    {
        // Asked for at each call, so the result follows a log folder that a test has changed since
        // SetUp.
        kelvo::LogBase* journal = kelvo::LogManager::Get()->GetJournalFullLogInstance();
        // It ends in the file's name: first or last of the list, it reads the same.
        return test::ReportedLogPath(journal->GetFolderPath() + L"\\" + journal->GetFileName() + journal->GetFileExt(),
                                     true);
    }
};

TEST_F(FaultReportTest, HasItsSevenMembersInOrderAndTheJournalAlone)
{
    // With no product registered there are no further log files, which leaves the journal alone in
    // the list.
    ZelkClientUtil::RegisterProductInfo(nullptr);
    // Gives the client a pending action, so the last check can show that reporting a fault neither
    // sends nor clears it.
    ZelkClientTestAccess::PendingAction().Fill(1, L"Open", L"File");
    ZelkClientUtil::ReportFaultOnApplicationAbort();

    const std::wstring text = ReportText();
    const std::wstring pid = std::to_wstring(GetCurrentProcessId());
    // The text holds two backslashes before wobry, which is JSON's escape for one. For process
    // 1234 the raw text has \\wobry.1234.crash and the parsed value is \wobry.1234.crash.
    const std::wstring prefix = L"{\"exception_content\":\"RNK3.0 crash information\",\"exception_file_path\":\"\\\\wobry." +
                                pid + L".crash\",\"module_file_full_path\":\"\\\\wobry." + pid +
                                L".module\",\"restart_app_checkbox\":\"show\",\"command_params\":\"\",\"sp\":\"0\","
                                L"\"log_file_full_path\": [\"";
    EXPECT_EQ(prefix, text.substr(0, prefix.size()));
    EXPECT_EQ(L"\"]}", text.substr(text.size() - 3));

    const Json::Value report = Parse(text);
    EXPECT_EQ("\\wobry." + std::to_string(GetCurrentProcessId()) + ".crash", report["exception_file_path"].asString());
    EXPECT_EQ("0", report["sp"].asString());
    EXPECT_EQ((std::vector<std::wstring>{JournalPath()}), LogFiles(report));
    EXPECT_FALSE(ZelkClientTestAccess::PendingAction().IsEmpty()) << "the pending action is not touched";
}

TEST_F(FaultReportTest, ListsTheProductsFurtherLogFilesAfterTheJournal)
{
    // A run of backslashes becomes one slash, so \\server\share\net.log turns into
    // /server/share/net.log. The first path keeps its trailing slash, while the last one,
    // C:\last\dir\\, loses it and ends as C:/last/dir. An empty path stays in the list as an empty
    // item.
    m_product.extraLogFiles = {
        L"C:\\logs\\app\\",
        L"\\\\server\\share\\net.log",
        L"D:\\\u65E5\u5FD7\\caf\u00E9.log",
        L"",
        L"C:\\odd \"name\"\\a.log",
        L"C:\\last\\dir\\\\",
    };
    ZelkClientUtil::ReportFaultOnApplicationAbort();
    EXPECT_EQ((std::vector<std::wstring>{JournalPath(), L"C:/logs/app/", L"/server/share/net.log",
                                         L"D:/\u65E5\u5FD7/caf\u00E9.log", L"", L"C:/odd \"name\"/a.log",
                                         L"C:/last/dir"}),
              LogFiles(Parse(ReportText())));
    // The count runs from the fixture's construction, so it also shows that Start did not ask for
    // the files.
    EXPECT_EQ(1, m_product.extraLogFilesQueries);
}

TEST_F(FaultReportTest, ControlCharactersInAPathAreEscaped)
{
    // The explicit length of 8 keeps the NUL and what follows it; without it the string would end
    // after "nul".
    m_product.extraLogFiles = {L"tab\there", std::wstring(L"nul\0here", 8)};
    ZelkClientUtil::ReportFaultOnApplicationAbort();
    const std::vector<std::wstring> files = LogFiles(Parse(ReportText()));
    ASSERT_GE(files.size(), 2u);
    EXPECT_EQ(L"tab\there", files[1]);
}

// Each path is a whole of its own: nothing inside one (a NUL included) is taken for a separator,
// and only the last path of the list loses a trailing slash.
TEST_F(FaultReportTest, EveryPathStaysWholeANulInsideIt)
{
    m_product.extraLogFiles = {std::wstring(L"C:\\nul\0here\\", 12), L"\\\\tail\\\\"};
    ZelkClientUtil::ReportFaultOnApplicationAbort();
    const std::wstring text = ReportText();
    EXPECT_NE(std::wstring::npos, text.find(L"\",\"C:/nul\\u0000here/\",\"/tail\"]}")) << text;
    EXPECT_EQ((std::vector<std::wstring>{JournalPath(), std::wstring(L"C:/nul\0here/", 12), L"/tail"}),
              LogFiles(Parse(text)));
}

TEST_F(FaultReportTest, ATooLongListLosesWholePathsFromTheEnd)
{
    // Each path takes 8 + 60 + 4 = 72 characters, so a hundred of them come to 7200 and cannot
    // fit. The changing letter makes neighbouring paths differ, so a skipped or swapped path would
    // show.
    for (int i = 0; i < 100; ++i) m_product.extraLogFiles.push_back(L"C:\\logs\\" + std::wstring(60, static_cast<wchar_t>(L'a' + i % 26)) + L".log");
    ZelkClientUtil::ReportFaultOnApplicationAbort();
    const std::wstring text = ReportText();
    EXPECT_LT(test::AnsiCodePageBytes(text).size(), 2048u);
    const std::vector<std::wstring> files = LogFiles(Parse(text));
    ASSERT_GE(files.size(), 2u);
    ASSERT_LT(files.size(), 101u);
    EXPECT_EQ(JournalPath(), files[0]);
    for (std::size_t i = 1; i < files.size(); ++i) {
        // The journal is at index 0, so files[i] belongs to extraLogFiles[i - 1]. The flag would
        // be true only for i = 100, which the size check above rules out.
        EXPECT_EQ(test::ReportedLogPath(m_product.extraLogFiles[i - 1], i == m_product.extraLogFiles.size()), files[i])
            << i;
    }
}

TEST_F(FaultReportTest, WhenNotEvenTheJournalFitsTheListIsEmpty)
{
    // A folder name of 2100 characters is longer than the whole record may be, so the journal's
    // path cannot fit.
    kelvo::standin::SetLogFolder(test::WidePath(m_folder.Path() / std::string(2100, 'x')));
    // This path would fit by itself, yet it is left out too: once a path does not fit, none after
    // it is listed.
    m_product.extraLogFiles = {L"C:\\short.log"};
    ZelkClientUtil::ReportFaultOnApplicationAbort();
    const Json::Value report = Parse(ReportText());
    EXPECT_TRUE(report["log_file_full_path"].isArray());
    EXPECT_EQ(0u, report["log_file_full_path"].size());
    EXPECT_EQ("show", report["restart_app_checkbox"].asString());
}

}  // namespace
}  // namespace zelk
