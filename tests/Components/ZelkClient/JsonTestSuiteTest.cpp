// Every file of the JSONTestSuite parsing tests as the action table of a whole session: no crash,
// nothing thrown to the host, and the table loads exactly when JsonCpp's reader, with the
// library's settings, accepts the text. One process per file: the table loads once per process.
#include "Platform/Win32/Win32.h"

#include "ClientFixture.h"
#include "TableReader.h"
#include "ZelkClientTestAccess.h"
#include "ZelkClientUtil.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zelk {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> SuiteFiles()
{
    std::vector<fs::path> files;
    std::error_code error;
    for (fs::directory_iterator it(fs::u8path(ZELK_JSON_TEST_SUITE_DIR), error), end; !error && it != end;
         it.increment(error)) {
        if (it->path().extension() == ".json") files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    // An empty list would pass silently; one empty path fails and says where the files were sought.
    if (files.empty()) files.emplace_back();
    return files;
}

bool AcceptedByJsonCpp(const std::string& text)
{
    Json::Value root;
    return test::ParseAsTheTableReader(text, root);
}

class JsonTestSuiteTable : public ::testing::TestWithParam<fs::path> {
protected:
    test::ScopedTrackingServer m_registration;
    test::TempFolder m_folder;
    test::FakeProductInfo m_product;
};

TEST_P(JsonTestSuiteTable, AWholeSessionNeitherCrashesNorThrowsAndLoadsWhatJsonCppAccepts)
{
    const fs::path& file = GetParam();
    ASSERT_FALSE(file.empty()) << "no JSONTestSuite files in " << ZELK_JSON_TEST_SUITE_DIR
                               << " (CMake cache variable ZELK_JSON_TEST_SUITE_DIR)";
    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in) << file;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    kelvo::standin::SetLogFolder(m_folder.Wide());
    kelvo::standin::SetDebugSwitch(L"TrackUserDefinedEvent", true);
    m_product.actionTableFileName = m_folder.Write("table.json", text);
    m_product.extraLogFiles = {L"C:\\logs\\a.log"};
    ZelkClientUtil::RegisterProductInfo(&m_product);

    EXPECT_NO_THROW(ZelkClientUtil::Start());
    const bool loaded = ZelkClientTestAccess::ClientInitialized();
    const bool accepted = AcceptedByJsonCpp(text);
    // A leading byte-order mark may be passed over, as RFC 8259 allows a parser to.
    const bool bomAccepted = text.compare(0, 3, "\xEF\xBB\xBF") == 0 && AcceptedByJsonCpp(text.substr(3));
    if (loaded != accepted) {
        EXPECT_TRUE(loaded && bomAccepted) << (loaded ? "loaded a table JsonCpp rejects" : "rejected what JsonCpp accepts");
    }

    EXPECT_NO_THROW({
        ZelkClientUtil::LogAction(L"Open", L"File");
        ZelkClientUtil::LogCustomData(L"k", L"v");
        ZelkClientUtil::LogAction(L"a", L"b");
        ZelkClientUtil::LogAction(L"int.open", L"", true);
        ZelkClientUtil::ReportFaultOnApplicationAbort();
        ZelkClientUtil::Stop();
    });
    EXPECT_FALSE(ZelkClientTestAccess::ClientInitialized());
    EXPECT_EQ(0, standins::TrackingServerStandIn::LiveObjects());
    ZelkClientUtil::RegisterProductInfo(nullptr);
}

std::string CaseName(const ::testing::TestParamInfo<fs::path>& info)
{
    std::string name = info.param.stem().u8string();
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return std::to_string(info.index) + "_" + name;
}

INSTANTIATE_TEST_SUITE_P(Files, JsonTestSuiteTable, ::testing::ValuesIn(SuiteFiles()), CaseName);

}  // namespace
}  // namespace zelk
