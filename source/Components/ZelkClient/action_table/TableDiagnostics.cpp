#include "Platform/Win32/Win32.h"

#include "TableDiagnostics.h"

#include "LibraryInternals.h"
#include "listener/Listening.h"
#include "Platform/Win32/HResultText.h"
#include "ITrackingServer.h"
#include "kelvo/BehaviorConfig.h"
#include "kelvo/LogManager.h"
#include "kelvo/StringUtil.h"

#include <initializer_list>
#include <string_view>

namespace zelk {

namespace {

// Tells the product's developers who to ask; the two addresses are build settings.
constexpr std::wstring_view kContact = L"Anything not clear please contact " ZELK_WIDE(
    ZELK_MAINTAINER_CONTACT_1_TEXT) L" or " ZELK_WIDE(ZELK_MAINTAINER_CONTACT_2_TEXT) L".";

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
                   L"\"}.\n", L"Please add one item in data\\ZelkActionTable.json.", kContact, L"\n"});
}

std::wstring RemapMissDiagnostic(const std::wstring& internalName)
{
    return Joined({L"When log by ZelkClient, we tried to replace \"", internalName,
                   L"\" but not find candidate item in lookup table.\n",
                   L"Please add one remap_item in data\\ZelkActionTable.json.", kContact, L"\n"});
}

std::wstring UnusableTableDiagnostic(const std::wstring& path, const std::string& reason)
{
    const std::wstring wideReason = kelvo::StringUtil::ToWString(reason);
    return Joined({L"When start ZelkClient, we couldn't load the action table \"", path, L"\": ", wideReason,
                   L".\n", L"Tracking stays off until a Start finds a usable table.", kContact, L"\n"});
}

// Joined with appends, not a stream: a stream would swallow a failed allocation and give a cut
// text, where an append throws std::bad_alloc and nothing is written.
std::wstring ServerNotCreatedDiagnostic(bool clsidFound, HRESULT hr)
{
    const std::wstring progId = kTrackingServerProgId;
    std::wstring text = L"When start ZelkClient, we couldn't create the tracking server \"" + progId + L"\": ";
    text += clsidFound ? (FAILED(hr) ? L"CoCreateInstance failed with " : L"CoCreateInstance gave no object with ")
                       : L"CLSIDFromProgID failed with ";
    text += kelvo::StringUtil::ToWString(platform::HResultText(hr));
    text += L".\n";
    if (!clsidFound) {
        text += L"Check that the tracking server is installed and its ProgID registered (HKEY_CLASSES_ROOT\\" +
                progId + L"\\CLSID).";
    } else {
        text += L"Check that its class is registered with a server that starts (InprocServer32 or LocalServer32 "
                L"under HKEY_CLASSES_ROOT\\CLSID) and that the server gives the interface "
                L"{FF2B9460-7D34-423D-969C-79881C4384A1}.";
    }
    text += L" Tracking stays off until a Start creates the server.";
    text += kContact;
    text += L'\n';
    return text;
}

std::wstring GateClosedNote(bool productRegistered)
{
    std::wstring text = L"When start ZelkClient, the product gate kept tracking off: the debug switch "
                        L"\"TrackUserDefinedEvent\" is off, the product type is not \"";
    text += kelvo::ProductTypeRecordValues::FamilyEditor;
    text += L"\" and ";
    text += productRegistered ? L"the product's IsTrackingDisabled is true." : L"no product information is registered.";
    text += L'\n';
    return text;
}

void WriteDiagnostic(const std::wstring& text)
{
    OutputDebugStringW(text.c_str());
    // Marked, so that an exhaustion inside the platform's log does not log again from the handler.
    const detail::PlatformLogCall inside;
    kelvo::LogManager::CreateOrGetForWrite(std::wstring(), std::wstring(), false)
        ->WriteLine(kelvo::EnLogTypeTracking, text, false);
    detail::TellDiagnostic(text, ZelkClientUtil::ToDebugger | ZelkClientUtil::ToHostLog);
}

}  // namespace zelk
