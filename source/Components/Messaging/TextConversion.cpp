#include "Platform/Win32/Win32.h"

#include "TextConversion.h"

#include <vector>

namespace morv {

std::string ToUtf8Text(const wchar_t* text)
{
    const int needed = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return {};
    // One zero more than the terminator the conversion writes: the result ends even if it does not.
    std::vector<char> buffer(static_cast<size_t>(needed) + 1, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer.data(), needed, nullptr, nullptr);
    return std::string(buffer.data());
}

zelk::UniqueBstr BstrFromUtf8(const std::string& text)
{
    const int needed = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::vector<wchar_t> buffer(static_cast<size_t>(needed > 0 ? needed : 0) + 1, L'\0');
    if (needed > 0) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, buffer.data(), needed);
    return zelk::UniqueBstr(SysAllocString(buffer.data()));
}

}  // namespace morv
