// The owner of a BSTR. Part of Win32.h, which it includes: it needs the platform's COM types.
#pragma once

#include "Win32.h"

#include "UniqueAny.h"

#include <string>

namespace zelk {

struct FreeBstr {
    void operator()(BSTR b) const noexcept { SysFreeString(b); }
};

// Owns one BSTR and frees it with SysFreeString on every path.
class UniqueBstr : public UniqueAny<BSTR, FreeBstr> {
public:
    using UniqueAny::UniqueAny;

    // A BSTR of text up to its first NUL, as SysAllocString makes it; null when allocation fails.
    static UniqueBstr FromWide(const std::wstring& text) { return UniqueBstr(SysAllocString(text.c_str())); }
    // A BSTR of the whole text, NULs included, without a scan for the first of them; null when
    // allocation fails (or the text is too long for a BSTR).
    static UniqueBstr FromWholeText(const std::wstring& text)
    {
        if (text.size() > 0x7FFFFFFFu / sizeof(OLECHAR)) return UniqueBstr();
        return UniqueBstr(SysAllocStringLen(text.data(), static_cast<UINT>(text.size())));
    }

    UINT Length() const noexcept { return SysStringLen(Get()); }
};

}  // namespace zelk
