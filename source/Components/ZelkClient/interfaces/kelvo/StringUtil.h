// Text conversions of the platform library: 8-bit text is UTF-8 both ways.
#pragma once

#include "KelvoApi.h"

#include <string>

namespace kelvo {

class KELVO_API StringUtil {
public:
    // Wide text to UTF-8; an unpaired surrogate (or any other value that is no character)
    // becomes U+FFFD. Never throws anything but std::bad_alloc.
    static std::string ToString(const std::wstring& text);
    // UTF-8 to wide text; every invalid sequence becomes U+FFFD. Never throws anything but
    // std::bad_alloc.
    static std::wstring ToWString(const std::string& text);
    // Replaces, left to right, every occurrence of from in text by to. An empty from changes
    // nothing.
    static void ReplaceAll(std::wstring& text, const std::wstring& from, const std::wstring& to);
};

}  // namespace kelvo
