#include "Platform/Win32/Win32.h"

#include "AnsiCodePage.h"
#include "ClientFixture.h"
#include "ReportedLogPath.h"
#include "StrictJson.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <string>
#include <vector>

namespace zelk {
namespace {

using standins::TrackingCall;
using standins::TrackingServerStandIn;

constexpr std::size_t kLargestRecord = 2047;

// The record as it must reach the server: bytes, a strictly valid JSON text, and its log paths.
struct Record {
    std::string bytes;
    std::vector<std::wstring> paths;
};

class FaultReportRecordTest : public test::StartedClient {
protected:
    Record Send(const std::vector<std::wstring>& extraLogFiles)
    {
        m_product.extraLogFiles = extraLogFiles;
        TrackingServerStandIn::ClearCalls();
        ZelkClientUtil::ReportFaultOnApplicationAbort();
        Record record;
        for (const TrackingCall& call : TrackingServerStandIn::Calls()) {
            if (call.kind == TrackingCall::Kind::ReportFault) record.bytes = test::AnsiCodePageBytes(call.args[0].text);
        }
        EXPECT_EQ(1u, TrackingServerStandIn::Calls().size());
        EXPECT_EQ("", test::StrictJsonError(record.bytes)) << record.bytes;

        Json::Value root;
        std::string errors;
        const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
        if (reader->parse(record.bytes.data(), record.bytes.data() + record.bytes.size(), &root, &errors)) {
            for (const Json::Value& path : root["log_file_full_path"])
                record.paths.push_back(kelvo::StringUtil::ToWString(path.asString()));
        }
        return record;
    }
};

// What a path adds to the record when it is written: its UTF-8 with JSON's escapes.
std::size_t WrittenSize(const std::wstring& path)
{
    std::size_t size = 0;
    for (const char c : kelvo::StringUtil::ToString(path)) {
        const auto unit = static_cast<unsigned char>(c);
        size += unit == '"' ? 2 : unit < 0x20 ? 6 : 1;
    }
    return size;
}

// A path of the given written size: `prefix`, then as many `unit`s as fit, then ASCII filler.
std::wstring PathOfSize(std::size_t size, const std::wstring& prefix, const std::wstring& unit)
{
    std::wstring path = prefix;
    while (WrittenSize(path) + WrittenSize(unit) + 1 <= size) path += unit;
    while (WrittenSize(path) < size) path += L'x';
    EXPECT_EQ(size, WrittenSize(path));
    return path;
}

// Records that come out at 2046, 2047 and 2048 bytes when every path is written: the first two
// fit the buffer with the terminator, whole; the last must lose its last path, and nothing more.
TEST_F(FaultReportRecordTest, EveryPathThatFitsIsKeptAndTheRecordStaysWhole)
{
    const Record journalAlone = Send({});
    ASSERT_EQ(1u, journalAlone.paths.size());
    const std::size_t base = journalAlone.bytes.size();

    const struct {
        const char* name;
        std::wstring prefix;
        std::wstring unit;
    } kinds[] = {
        {"ASCII", L"C:\\logs\\", L"abc"},
        {"multi-byte", L"D:\\\u65E5\u5FD7\\", L"\u00E9\u20AC"},
        {"escaped", L"E:\\\"q\"\\", L"\t\"\x01"},
    };
    for (const auto& kind : kinds) {
        const std::wstring first = PathOfSize(300, kind.prefix, kind.unit);
        for (const std::size_t target : {kLargestRecord - 1, kLargestRecord, kLargestRecord + 1}) {
            SCOPED_TRACE(testing::Message() << kind.name << ", " << target << " bytes");
            // Each further path adds its separator (quote, comma, quote) and itself.
            const std::wstring last = PathOfSize(target - base - 3 - WrittenSize(first) - 3, kind.prefix, kind.unit);
            const Record record = Send({first, last});

            std::vector<std::wstring> expected = {journalAlone.paths[0], test::ReportedLogPath(first, false)};
            if (target <= kLargestRecord) expected.push_back(test::ReportedLogPath(last, true));
            EXPECT_EQ(expected, record.paths);
            EXPECT_EQ(target <= kLargestRecord ? target : target - 3 - WrittenSize(last), record.bytes.size());
        }
    }
}

TEST_F(FaultReportRecordTest, ControlCharactersInAPathAreWrittenAsEscapes)
{
    std::vector<std::wstring> paths;
    for (const wchar_t c : {L'\x01', L'\b', L'\t', L'\n', L'\f', L'\r', L'\x1B', L'\x1F', L'\x7F'}) {
        paths.push_back(std::wstring(L"C:\\a") + c + L"b.log");
    }
    const Record record = Send(paths);
    ASSERT_EQ(paths.size() + 1, record.paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(test::ReportedLogPath(paths[i], i + 1 == paths.size()), record.paths[i + 1]) << i;
    }
}

// The check the record tests lean on must refuse what JsonCpp lets through.
TEST(StrictJsonTest, RefusesWhatTheGrammarDoesNotAllow)
{
    const struct {
        std::string text;
        bool valid;
    } cases[] = {
        {R"({"a": ["x\u001f\"\\\/", 1, -0.5e+3, true, null]})", true},
        {"{\"a\":\"x\ty\"}", false},
        {"{\"a\":\"x\x01y\"}", false},
        {R"({"a":"\x"})", false},
        {R"({"a":"\u12"})", false},
        {R"({"a":1})" "}", false},
        {R"({"a":1,})", false},
        {"[\"\xC3\"]", false},
        {"[\"\xC3\xA9\"]", true},
        {"// c\n[]", false},
        {"[01]", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.valid, test::StrictJsonError(c.text).empty()) << test::StrictJsonError(c.text);
    }
}

}  // namespace
}  // namespace zelk
