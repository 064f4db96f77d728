#include "Platform/Win32/Win32.h"

#include "TableDiagnostics.h"

#include "diagnostics/Diagnostic.h"
#include "kelvo/StringUtil.h"

#include <initializer_list>
#include <string_view>

namespace zelk {

namespace {

// The pieces joined in one string, sized first. Built without a stream: a stream would swallow a
// failed allocation and hand back a cut text, where this throws std::bad_alloc and writes nothing.
std::wstring Joined(std::initializer_list<std::wstring_view> pieces)
{
    std::size_t size = 0;
    for (const std::wstring_view piece : pieces) size += piece.size();
    std::wstring text;
    text.reserve(size);
    for (const std::wstring_view piece : pieces) text.append(piece);
    return text;
}

}  // namespace

std::wstring LookupMissDiagnostic(const std::wstring& name, const std::wstring& group)
{
    return Joined({L"When log by ZelkClient, we didn't find fnCode of {name:\"", name, L"\", group: \"", group,
                   L"\"}.\n", L"Please add one item in data\\ZelkActionTable.json.", kDiagnosticContact, L"\n"});
}

std::wstring RemapMissDiagnostic(const std::wstring& internalName)
{
    return Joined({L"When log by ZelkClient, we tried to replace \"", internalName,
                   L"\" but not find candidate item in lookup table.\n",
                   L"Please add one remap_item in data\\ZelkActionTable.json.", kDiagnosticContact, L"\n"});
}

std::wstring UnusableTableDiagnostic(const std::wstring& path, const std::string& reason)
{
    const std::wstring wideReason = kelvo::StringUtil::ToWString(reason);
    return Joined({L"When start ZelkClient, we couldn't load the action table \"", path, L"\": ", wideReason,
                   L".\n", L"Tracking stays off until a Start finds a usable table.", kDiagnosticContact, L"\n"});
}

}  // namespace zelk
