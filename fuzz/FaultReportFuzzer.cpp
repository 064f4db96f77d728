// The fault report with arbitrary extra log paths: always strict JSON of at most 2047 bytes,
// every kept path intact, and the longest prefix of the list that fits is kept.
#include "Platform/Win32/Win32.h"

#include "FuzzInput.h"
#include "FuzzSupport.h"
#include "ZelkClientUtil.h"
#include "kelvo/LogManager.h"
#include "kelvo/StringUtil.h"

#include <json/json.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using kelvo::StringUtil;
using zelk::fuzz::Check;

const char kTable[] = R"({"items": [{"name": "Open", "group": "File", "code": 1}]})";
constexpr size_t kMaxRecord = 2047;

// Backslashes become slashes and runs of slashes one; only the list's last path loses a
// trailing slash.
std::wstring SlashFixed(const std::wstring& path, bool last)
{
    std::wstring fixed;
    for (wchar_t c : path) {
        if (c == L'\\') c = L'/';
        if (c == L'/' && !fixed.empty() && fixed.back() == L'/') continue;
        fixed += c;
    }
    if (last && !fixed.empty() && fixed.back() == L'/') fixed.pop_back();
    return fixed;
}

size_t EscapedSize(const std::string& text)
{
    size_t size = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        size += c == '"' || c == '\\' ? 2 : byte < 0x20 ? 6 : 1;
    }
    return size;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zelk::fuzz::FuzzInput in(data, size);
    static std::vector<std::wstring> extra;
    extra.clear();
    const int count = in.Byte() % 24;
    for (int i = 0; i < count && !in.Done(); ++i) {
        std::wstring path = in.Wide(in.Byte() % 4 == 0 ? 255 : 40);
        // Long runs of plain and escaped characters reach the size limit from both sides.
        const uint8_t fill = in.Byte();
        if (fill % 4 == 0) path += std::wstring(fill * 2, fill % 8 == 0 ? L'"' : L'x');
        if (fill % 16 == 1) path += L'\\';
        extra.push_back(path);
    }
    zelk::fuzz::StartClient(kTable, &extra);
    zelk::fuzz::TakeReceivedCalls();
    zelk::ZelkClientUtil::ReportFaultOnApplicationAbort();
    const auto received = zelk::fuzz::TakeReceivedCalls();
    Check(received.faults.size() == 1, "one ReportFault call");
    const std::string& record = received.faults[0];

    Check(record.size() <= kMaxRecord, "the record has " + std::to_string(record.size()) + " bytes");
    Json::Value root;
    Check(zelk::fuzz::ParseStrictJson(record, root) && root.isObject(), "the record is not strict JSON: " + record);
    const Json::Value& list = root["log_file_full_path"];
    Check(list.isArray(), "log_file_full_path is not an array");

    std::vector<std::wstring> paths;
    kelvo::LogBase* journal = kelvo::LogManager::Get()->GetJournalFullLogInstance();
    paths.push_back(journal->GetFolderPath() + L"\\" + journal->GetFileName() + journal->GetFileExt());
    paths.insert(paths.end(), extra.begin(), extra.end());

    std::vector<std::string> expected;
    for (size_t i = 0; i < paths.size(); ++i) expected.push_back(StringUtil::ToString(SlashFixed(paths[i], i + 1 == paths.size())));
    const Json::ArrayIndex kept = list.size();
    Check(kept <= expected.size(), "more paths than were given");
    for (Json::ArrayIndex i = 0; i < kept; ++i) {
        Check(list[i].isString() && list[i].asString() == expected[i], "path " + std::to_string(i) + " is not intact");
    }
    if (kept < expected.size()) {
        // The next path would not have fitted: the record with it is longer than the limit.
        const size_t withNext = record.size() + EscapedSize(expected[kept]) + (kept == 0 ? 2 : 3);
        Check(withNext > kMaxRecord, "path " + std::to_string(kept) + " was dropped although the record had room");
    }
    return 0;
}
