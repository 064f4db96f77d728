#include "Platform/Win32/Win32.h"

#include "ZelkClientUtil.h"

#include "LibraryInternals.h"
#include "listener/Listening.h"
#include "kelvo/LogManager.h"
#include "kelvo/StringUtil.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace zelk {
namespace {

// The record as the tracking server reads it; the doubled backslashes are one in the JSON value.
// The log list is written in place of the last "%s", between the quotes around it.
const char kReportTemplate[] =
    R"({"exception_content":"RNK3.0 crash information","exception_file_path":"%s\\wobry.%u.crash",)"
    R"("module_file_full_path":"%s\\wobry.%u.module","restart_app_checkbox":"show","command_params":"",)"
    R"("sp":"0","log_file_full_path": ["%s"]})";
// What follows the list in the template: its closing quote, then "]}". When not even the first
// log path fits, the list is sent empty ("[]"): its opening quote is overwritten by the closing
// without its quote.
const char* const kListEnd = kReportTemplate + sizeof kReportTemplate - sizeof "\"]}";
const char* const kEmptyListEnd = kListEnd + 1;
const char kSeparator[] = "\",\"";

constexpr std::size_t kReportBufferSize = 2048;

// The log list, written in place into the report buffer: whole paths only, as long as the
// record with its closing still fits the buffer with its terminating NUL.
class LogList {
public:
    LogList(char* begin, char* limit) : m_end(begin), m_limit(limit) {}

    bool Empty() const { return m_paths == 0; }
    char* End() const { return m_end; }

    // Appends one path (8-bit text) with its separator: backslashes as slashes, each run of
    // slashes as one, a trailing slash dropped when asked, JSON-escaped (a NUL too, so that a
    // path is always kept whole). False, and nothing kept of it, when it does not fit.
    bool Append(const std::string& path, bool dropTrailingSlash)
    {
        char* out = m_end;
        if (!Empty() && !Put(out, kSeparator, sizeof kSeparator - 1)) return Undo(out);
        // A trailing run of slashes is one slash once collapsed; dropped, it is the whole run.
        const std::size_t length = dropTrailingSlash ? path.find_last_not_of("/\\") + 1 : path.size();
        char last = 0;
        for (std::size_t i = 0; i < length; ++i) {
            // Without a branch: backslashes are frequent in a path and follow no pattern a
            // predictor could learn.
            const char read = path[i];
            const char c = static_cast<char>(read ^ ((read == '\\') * ('\\' ^ '/')));
            if (c == '/' && last == '/') continue;
            last = c;
            const auto byte = static_cast<unsigned char>(c);
            bool fits = true;
            if (c == '"') {
                fits = Put(out, "\\\"", 2);
            } else if (byte < 0x20) {
                char code[7];
                std::snprintf(code, sizeof code, "\\u%04x", byte);
                fits = Put(out, code, 6);
            } else if (out < m_limit) {
                *out++ = c;
            } else {
                fits = false;
            }
            if (!fits) return Undo(out);
        }
        m_end = out;
        ++m_paths;
        return true;
    }

private:
    bool Put(char*& out, const char* text, std::size_t length)
    {
        if (static_cast<std::size_t>(m_limit - out) < length) return false;
        std::memcpy(out, text, length);
        out += length;
        return true;
    }
    // Clears what a path that did not fit had written, so that the buffer stays zero beyond the text.
    bool Undo(char* out)
    {
        std::memset(m_end, 0, static_cast<std::size_t>(out - m_end));
        return false;
    }

    char* m_end;
    char* const m_limit;
    std::size_t m_paths = 0;
};

// The record's text through the system's ANSI code page, as a BSTR: one conversion into a buffer
// of the record's own size (a code page never reads more units than bytes), then one allocation.
// A COM error when either fails. The record's paths are the platform library's 8-bit text, which
// is UTF-8: where the ANSI code page is another, their non-ASCII characters arrive as that code
// page reads those bytes.
UniqueBstr ReportToBstr(const char* report)
{
    wchar_t wide[kReportBufferSize];
    const int length = MultiByteToWideChar(CP_ACP, 0, report, -1, wide, static_cast<int>(kReportBufferSize));
    if (length <= 0) throw _com_error(HRESULT_FROM_WIN32(GetLastError()));
    UniqueBstr bstr(SysAllocStringLen(wide, static_cast<UINT>(length - 1)));
    if (!bstr) throw _com_error(E_OUTOFMEMORY);
    return bstr;
}

}  // namespace

void ZelkClientUtil::ReportFaultOnApplicationAbort()
{
    if (detail::InsideListener()) return;
    const detail::ListenedCall listened(Call::ReportFaultOnApplicationAbort);
    if (!detail::TrackingServer() || !s_clientInitialized) return detail::TellNotDone(NotDoneReason::ClientOff);

    std::wstring journalPath;
    {
        const detail::PlatformLogCall inside;
        kelvo::LogBase* journal = kelvo::LogManager::Get()->GetJournalFullLogInstance();
        const std::wstring folder = journal->GetFolderPath();
        const std::wstring fileName = journal->GetFileName();
        const std::wstring fileExt = journal->GetFileExt();
        journalPath.reserve(folder.size() + 1 + fileName.size() + fileExt.size());
        journalPath.append(folder).append(1, L'\\').append(fileName).append(fileExt);
    }
    std::vector<std::wstring> extraLogFiles;
    if (s_pProductInfo) extraLogFiles = s_pProductInfo->GetExtraLogFiles();

    char report[kReportBufferSize] = {};
    const unsigned processId = static_cast<unsigned>(GetCurrentProcessId());
    // Formatted with an empty list, which leaves the template's closing right after the list's
    // opening quote.
    const int recordLength = std::snprintf(report, sizeof report, kReportTemplate, "", processId, "", processId, "");
    if (recordLength < 0) return;
    const std::size_t listEndLength = std::strlen(kListEnd);
    char* const listBegin = report + recordLength - listEndLength;

    // Each path is converted and slash-fixed on its own, so no character of a path can be taken
    // for a separator; only the very last path of the list loses a trailing slash. Whole paths are
    // kept from the front while the record still fits.
    LogList list(listBegin, report + kReportBufferSize - (listEndLength + 1));
    if (list.Append(kelvo::StringUtil::ToString(journalPath), extraLogFiles.empty())) {
        for (std::size_t i = 0; i < extraLogFiles.size(); ++i) {
            if (!list.Append(kelvo::StringUtil::ToString(extraLogFiles[i]), i + 1 == extraLogFiles.size())) break;
        }
    }
    if (list.Empty()) {
        // "]}" with its NUL over the list's quotes, and the template's last byte cleared.
        std::memcpy(listBegin - 1, kEmptyListEnd, listEndLength);
        listBegin[listEndLength - 1] = '\0';
    } else {
        std::memcpy(list.End(), kListEnd, listEndLength + 1);
    }

    UniqueBstr text = ReportToBstr(report);
    detail::NoteServerResult(L"ReportFault", detail::TrackingServer()->ReportFault(text.Get()));
}

}  // namespace zelk
