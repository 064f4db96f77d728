#include "Platform/Win32/Win32.h"

#include "ChildProcess.h"
#include "Platform/Win32/ModuleFileName.h"

namespace zelk::test {

std::wstring ProgramBesideThisOne(const std::wstring& fileName)
{
    const std::wstring self = platform::ModuleFileName(nullptr);
    if (self.empty()) return fileName;
    return self.substr(0, self.rfind(ZELK_SYSTEM_PATH_SEPARATOR) + 1) + fileName;
}

}  // namespace zelk::test
