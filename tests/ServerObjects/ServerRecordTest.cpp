// The one record writer of the recording servers and zelk-host: lossless, and for every valid
// text the very bytes JsonCpp writes, so that zelk-host's records did not change with it.
#include "ServerObjects/ServerRecord.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <string>
#include <vector>

namespace {

using zelk::standins::RecordedArg;
using zelk::standins::ServerRecordLine;

std::string JsonCppRecord(const std::string& call, const std::vector<std::string>& texts)
{
    Json::Value args(Json::arrayValue);
    for (const std::string& text : texts) args.append(text);
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return "{\"server\":\"tracking\",\"call\":" + Json::writeString(builder, call) +
           ",\"args\":" + Json::writeString(builder, args) + "}";
}

TEST(ServerRecordTest, ValidTextIsWrittenAsJsonCppWritesIt)
{
    const struct {
        std::wstring text;
        std::string utf8;
    } cases[] = {
        {L"", ""},
        {L"Open", "Open"},
        {L"q\"b\\s/", "q\"b\\s/"},
        {L"\b\f\n\r\t\x01\x1f\x7f", "\b\f\n\r\t\x01\x1f\x7f"},
        {std::wstring(L"a\0b", 3), std::string("a\0b", 3)},
        {L"\u00e9\u4e2d\uffff", "\xc3\xa9\xe4\xb8\xad\xef\xbf\xbf"},
        {L"\U0001F600", "\xf0\x9f\x98\x80"},
        // Each length of UTF-8 at both of its ends, the units around the surrogates, and the last
        // code point.
        {L"\u0080", "\xc2\x80"},
        {L"\u07ff", "\xdf\xbf"},
        {L"\u0800", "\xe0\xa0\x80"},
        {L"\ud7ff", "\xed\x9f\xbf"},
        {L"\ue000", "\xee\x80\x80"},
        {L"\U00010000", "\xf0\x90\x80\x80"},
        {L"\U0010FFFF", "\xf4\x8f\xbf\xbf"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.utf8);
        EXPECT_EQ(ServerRecordLine("tracking", "LogEvent", {{row.text, false}, {L"x", false}}),
                  JsonCppRecord("LogEvent", {row.utf8, "x"}));
    }
}

// A unit beyond the last code point (only a 4-byte wchar_t holds one) is no character: U+FFFD.
TEST(ServerRecordTest, AUnitBeyondTheLastCodePointIsTheReplacementCharacter)
{
    if (sizeof(wchar_t) < 4) GTEST_SKIP() << "a 2-byte wchar_t holds no such unit";
    const std::wstring beyond(1, static_cast<wchar_t>(0x110000));
    EXPECT_EQ(ServerRecordLine("tracking", "LogEvent", {{beyond, false}}),
              "{\"server\":\"tracking\",\"call\":\"LogEvent\",\"args\":[\"\xef\xbf\xbd\"]}");
}

TEST(ServerRecordTest, LoneSurrogatesNullsAndNumbersAreKept)
{
    const struct {
        std::vector<RecordedArg> texts;
        std::vector<long long> numbers;
        std::string args;
    } cases[] = {
        {{{std::wstring(1, wchar_t(0xD800)), false}}, {}, R"(["\ud800"])"},
        {{{std::wstring(L"a") + wchar_t(0xDC00) + L"b", false}}, {}, R"(["a\udc00b"])"},
        {{{std::wstring(1, wchar_t(0xDBFF)) + wchar_t(0xDBFF), false}}, {}, R"(["\udbff\udbff"])"},
        {{{std::wstring(1, wchar_t(0xDFFF)) + wchar_t(0xD800), false}}, {}, R"(["\udfff\ud800"])"},
        {{{L"", true}, {L"", false}}, {}, R"([null,""])"},
        {{}, {7}, R"([7])"},
        {{{L"t", false}}, {3, -1}, R"(["t",3,-1])"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.args);
        EXPECT_EQ(ServerRecordLine("messaging", "Advise", row.texts, row.numbers),
                  "{\"server\":\"messaging\",\"call\":\"Advise\",\"args\":" + row.args + "}");
    }
}

}  // namespace
