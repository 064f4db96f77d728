// Windows only: the fault report reaches the server through the system's ANSI code page, and its
// paths are the platform library's UTF-8, so a non-ASCII path arrives as that code page reads its
// UTF-8 bytes. Runs in the suite's Wine prefix (1252) and, through run-in-wine-locale, under a
// Unix locale that gives Wine another code page (ZELK_TEST_ANSI_CODE_PAGE names the one expected).
#include "Platform/Win32/Win32.h"

#include "ClientFixture.h"
#include "ReportedLogPath.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace zelk {
namespace {

using standins::TrackingCall;
using standins::TrackingServerStandIn;

// "é日ж", whose UTF-8 is C3 A9 E6 97 A5 D0 B6, and how each code page reads those seven bytes.
const wchar_t kName[] = L"\u00E9\u65E5\u0436";
const struct {
    UINT codePage;
    const wchar_t* reading;
} kReadings[] = {
    {1252, L"\u00C3\u00A9\u00E6\u2014\u00A5\u00D0\u00B6"},
    {1251, L"\u0413\u00A9\u0436\u2014\u0490\u0420\u00B6"},
};

using FaultReportCodePageTest = test::StartedClient;

TEST_F(FaultReportCodePageTest, ANonAsciiLogPathArrivesAsTheAnsiCodePageReadsItsUtf8)
{
    const UINT codePage = GetACP();
    if (const char* expected = std::getenv("ZELK_TEST_ANSI_CODE_PAGE")) {
        ASSERT_EQ(std::stoul(expected), codePage) << "the locale did not give the code page expected";
    }
    const wchar_t* reading = nullptr;
    for (const auto& r : kReadings) {
        if (r.codePage == codePage) reading = r.reading;
    }
    ASSERT_NE(nullptr, reading) << "no reading of code page " << codePage;

    // The journal in a folder of that name, then a further log file of it.
    const std::wstring folder = m_folder.Wide();
    kelvo::standin::SetLogFolder(folder + L"\\" + kName);
    m_product.extraLogFiles = {std::wstring(L"C:\\logs\\") + kName + L".log"};
    ZelkClientUtil::ReportFaultOnApplicationAbort();

    std::vector<std::wstring> reports;
    for (const TrackingCall& call : TrackingServerStandIn::Calls()) {
        if (call.kind == TrackingCall::Kind::ReportFault) reports.push_back(call.args[0].text);
    }
    ASSERT_EQ(1u, reports.size());
    kelvo::LogBase* journal = kelvo::LogManager::Get()->GetJournalFullLogInstance();
    const std::wstring list = L"\"log_file_full_path\": [\"" +
                              test::ReportedLogPath(folder + L"\\" + reading + L"\\" + journal->GetFileName() +
                                                        journal->GetFileExt(),
                                                    false) +
                              L"\",\"C:/logs/" + reading + L".log\"]}";
    ASSERT_GE(reports[0].size(), list.size());
    EXPECT_EQ(list, reports[0].substr(reports[0].size() - list.size()));
    EXPECT_EQ(std::wstring::npos, reports[0].find(kName)) << "not the UTF-8 reading";
}

}  // namespace
}  // namespace zelk
