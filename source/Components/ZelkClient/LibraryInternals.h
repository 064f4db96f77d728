// What the library's source files share and nothing outside it sees: the wide form of build
// settings, the way to the tracking server, the mark on the library's own platform-log calls, the
// UTF-8 check and the newline rule of an action's texts. Not exported.
#pragma once

#include "Platform/Win32/Win32.h"

#include "ITrackingServer.h"

#include <utf8.h>

#include <cstddef>
#include <string>
#include <string_view>

// Build settings arrive as narrow string literals; the library's texts are wide.
#define ZELK_WIDE_LITERAL(text) L##text
#define ZELK_WIDE(text) ZELK_WIDE_LITERAL(text)

namespace zelk::detail {

// The tracking server; null until Start creates it.
ComPtr<ITrackingServer>& TrackingServer();
// Every tracking server call's result: the first failure after a success (or after the server
// was made) writes one line with its HRESULT to the debugger output; nothing else changes.
void NoteServerResult(const wchar_t* operation, HRESULT hr);

// Marks the library's own calls into the platform's log on this thread for their lifetime; an
// exhaustion meanwhile then skips the handler's log line instead of waiting on the log's lock.
class PlatformLogCall {
public:
    PlatformLogCall();
    ~PlatformLogCall();
    PlatformLogCall(const PlatformLogCall&) = delete;
    PlatformLogCall& operator=(const PlatformLogCall&) = delete;

private:
    bool m_outer;
};

// Whether an 8-bit text is valid UTF-8. ASCII, the usual text, is told apart first: a much
// cheaper test than the full one.
inline bool IsUtf8(std::string_view text)
{
    unsigned char high = 0;
    for (const char c : text) high |= static_cast<unsigned char>(c);
    return high < 0x80 || utf8::is_valid(text.begin(), text.end());
}

// text with every line feed replaced by "#", the rule for every text an action records: the
// text itself when it holds none (the usual case, which copies nothing), else a copy made in
// scratch.
inline std::wstring_view NormaliseNewlines(std::wstring_view text, std::wstring& scratch)
{
    std::size_t at = text.find(L'\n');
    if (at == std::wstring_view::npos) return text;
    scratch.assign(text);
    for (; at != std::wstring::npos; at = scratch.find(L'\n', at + 1)) scratch[at] = L'#';
    return scratch;
}

}  // namespace zelk::detail
