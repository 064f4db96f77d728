#include "Platform/Win32/Win32.h"

#include "Diagnostic.h"

#include "listener/Listening.h"
#include "kelvo/LogManager.h"

namespace zelk {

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
