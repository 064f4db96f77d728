// The fault report's record as the server's BSTR carries it: the library reads its 8-bit record
// through the system's ANSI code page, so the record's bytes are that text written back through
// the same code page. Our stand-in's ANSI code page is UTF-8; under Wine's single-byte code pages
// (1252, 1251) every byte comes back as it was.
#pragma once

#include "Platform/Win32/Win32.h"

#include <cstddef>
#include <string>

namespace zelk::test {

inline std::string AnsiCodePageBytes(const std::wstring& text)
{
    if (text.empty()) return {};
    const int units = static_cast<int>(text.size());
    const int size = WideCharToMultiByte(CP_ACP, 0, text.data(), units, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return {};
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), units, &bytes[0], size, nullptr, nullptr);
    return bytes;
}

}  // namespace zelk::test
