#include "Platform/Win32/Win32.h"

#include "TextConversion.h"

#include <new>
#include <vector>

namespace morv {

std::string ToUtf8Text(const wchar_t* text)
{
    const int needed = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    // Even an empty text takes its terminator: nothing at all means the conversion ran out of
    // memory, and an empty text in place of the one received would cut the event short.
    if (needed <= 0) throw std::bad_alloc();
    // One zero more than the terminator the conversion writes: the result ends even if it does not.
    std::vector<char> buffer(static_cast<size_t>(needed) + 1, '\0');
    if (WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer.data(), needed, nullptr, nullptr) <= 0) throw std::bad_alloc();
    return std::string(buffer.data());
}

zelk::UniqueBstr BstrFromUtf8(const std::string& text)
{
    // Without flags every byte converts (invalid ones to U+FFFD): a conversion that gives nothing
    // ran out of memory, and an empty text in place of the host's would be sent cut.
    const int needed = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    if (needed <= 0) return zelk::UniqueBstr();
    std::vector<wchar_t> buffer(static_cast<size_t>(needed) + 1, L'\0');
    if (MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, buffer.data(), needed) <= 0) return zelk::UniqueBstr();
    return zelk::UniqueBstr(SysAllocString(buffer.data()));
}

}  // namespace morv
