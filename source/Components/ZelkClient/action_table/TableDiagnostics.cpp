#include "Platform/Win32/Win32.h"

#include "TableDiagnostics.h"

#include "LibraryInternals.h"
#include "kelvo/LogManager.h"
#include "kelvo/StringUtil.h"

#include <sstream>

namespace zelk {

namespace {

// Tells the product's developers who to ask; the two addresses are build settings.
void AppendContact(std::wostringstream& text)
{
    text << L"Anything not clear please contact " << ZELK_WIDE(ZELK_MAINTAINER_CONTACT_1_TEXT) << L" or "
         << ZELK_WIDE(ZELK_MAINTAINER_CONTACT_2_TEXT) << L".";
}

}  // namespace

std::wstring LookupMissDiagnostic(const std::wstring& name, const std::wstring& group)
{
    std::wostringstream text;
    text << L"When log by ZelkClient, we didn't find fnCode of {name:\"" << name << L"\", group: \"" << group
         << L"\"}." << L'\n'
         << L"Please add one item in data\\ZelkActionTable.json.";
    AppendContact(text);
    text << L'\n';
    return text.str();
}

std::wstring RemapMissDiagnostic(const std::wstring& internalName)
{
    std::wostringstream text;
    text << L"When log by ZelkClient, we tried to replace \"" << internalName
         << L"\" but not find candidate item in lookup table." << L'\n'
         << L"Please add one remap_item in data\\ZelkActionTable.json.";
    AppendContact(text);
    text << L'\n';
    return text.str();
}

std::wstring UnusableTableDiagnostic(const std::wstring& path, const std::string& reason)
{
    std::wostringstream text;
    text << L"When start ZelkClient, we couldn't load the action table \"" << path << L"\": "
         << kelvo::StringUtil::ToWString(reason) << L"." << L'\n'
         << L"Tracking stays off until a Start finds a usable table.";
    AppendContact(text);
    text << L'\n';
    return text.str();
}

void WriteDiagnostic(const std::wstring& text)
{
    OutputDebugStringW(text.c_str());
    // Marked, so that an exhaustion inside the platform's log does not log again from the handler.
    const detail::PlatformLogCall inside;
    kelvo::LogManager::CreateOrGetForWrite(std::wstring(), std::wstring(), false)
        ->WriteLine(kelvo::EnLogTypeTracking, text, false);
}

}  // namespace zelk
