#include "Platform/Win32/Win32.h"

#include "ZelkClientUtil.h"

#include "ZelkClientState.h"
#include "kelvo/LogManager.h"
#include "kelvo/StringUtil.h"

#include <cstdio>
#include <string>
#include <vector>

namespace zelk {
namespace {

// The record as the tracking server reads it; the doubled backslashes are one in the JSON value.
const char kReportTemplate[] =
    R"({"exception_content":"RNK3.0 crash information","exception_file_path":"%s\\wobry.%u.crash",)"
    R"("module_file_full_path":"%s\\wobry.%u.module","restart_app_checkbox":"show","command_params":"",)"
    R"("sp":"0","log_file_full_path": ["%s"]})";
// The same record when not even the first log path fits: the list is sent empty.
const char kReportTemplateWithoutLogs[] =
    R"({"exception_content":"RNK3.0 crash information","exception_file_path":"%s\\wobry.%u.crash",)"
    R"("module_file_full_path":"%s\\wobry.%u.module","restart_app_checkbox":"show","command_params":"",)"
    R"("sp":"0","log_file_full_path": []})";

constexpr std::size_t kReportBufferSize = 2048;

// What JSON needs escaped inside a string; a path without quotes, backslashes or control
// characters comes out unchanged.
std::string JsonEscaped(const std::string& text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            escaped += '\\';
            escaped += c;
        } else if (byte < 0x20) {
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04x", byte);
            escaped += code;
        } else {
            escaped += c;
        }
    }
    return escaped;
}

// The record's text through the code page that made it (UTF-8), as a BSTR; a COM error when
// the conversion or the allocation fails.
UniqueBstr ReportToBstr(const char* report)
{
    const int length = MultiByteToWideChar(CP_UTF8, 0, report, -1, nullptr, 0);
    if (length <= 0) throw _com_error(HRESULT_FROM_WIN32(GetLastError()));
    UniqueBstr bstr(SysAllocStringLen(nullptr, static_cast<UINT>(length - 1)));
    if (!bstr) throw _com_error(E_OUTOFMEMORY);
    if (MultiByteToWideChar(CP_UTF8, 0, report, -1, bstr.Get(), length) == 0)
        throw _com_error(HRESULT_FROM_WIN32(GetLastError()));
    return bstr;
}

}  // namespace

void ZelkClientUtil::ReportFaultOnApplicationAbort()
{
    if (!detail::TrackingServer() || !s_clientInitialized) return;

    std::vector<std::wstring> paths;
    {
        const detail::PlatformLogCall inside;
        kelvo::LogBase* journal = kelvo::LogManager::Get()->GetJournalFullLogInstance();
        paths.push_back(journal->GetFolderPath() + L"\\" + journal->GetFileName() + journal->GetFileExt());
    }
    if (s_pProductInfo) {
        for (const std::wstring& path : s_pProductInfo->GetExtraLogFiles()) paths.push_back(path);
    }

    // The slashes are normalised over the whole list at once (so only the very last path loses
    // a trailing slash), with a NUL, which no path holds, standing for each separator.
    std::wstring joined;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (i) joined += L'\0';
        joined += paths[i];
    }
    const std::wstring converted = ConvertPathSlash(joined);

    const unsigned processId = static_cast<unsigned>(GetCurrentProcessId());
    const int fixedLength = std::snprintf(nullptr, 0, kReportTemplate, "", processId, "", processId, "");

    // Whole paths are kept from the front while the record still fits its buffer.
    std::string list;
    std::size_t start = 0;
    bool first = true;
    for (;;) {
        const std::size_t end = converted.find(L'\0', start);
        const std::wstring path = converted.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        const std::string entry = (first ? "" : "\",\"") + JsonEscaped(kelvo::StringUtil::ToString(path));
        if (static_cast<std::size_t>(fixedLength) + list.size() + entry.size() >= kReportBufferSize) break;
        list += entry;
        first = false;
        if (end == std::wstring::npos) break;
        start = end + 1;
    }

    char report[kReportBufferSize] = {};
    if (first) {
        std::snprintf(report, sizeof report, kReportTemplateWithoutLogs, "", processId, "", processId);
    } else {
        std::snprintf(report, sizeof report, kReportTemplate, "", processId, "", processId, list.c_str());
    }

    UniqueBstr text = ReportToBstr(report);
    (void)detail::TrackingServer()->ReportFault(text.Get());
}

}  // namespace zelk
