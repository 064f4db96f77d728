#include "Platform/Win32/Win32.h"

#include "StartDiagnostics.h"

#include "diagnostics/Diagnostic.h"
#include "Platform/Win32/HResultText.h"
#include "ITrackingServer.h"
#include "kelvo/BehaviorConfig.h"
#include "kelvo/StringUtil.h"

namespace zelk {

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
    text += kDiagnosticContact;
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

}  // namespace zelk
