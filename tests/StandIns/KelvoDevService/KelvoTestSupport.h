// Small fixtures of the platform-library stand-in's tests.
#pragma once

#include "Platform/Win32/Win32.h"

#include "StandIns/KelvoDevService/KelvoStandIn.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace kelvo::test {

// Sets an environment variable of this process; null removes it.
void SetEnvironment(const char* name, const char* value);

inline wchar_t Separator()
{
    return static_cast<wchar_t>(std::filesystem::path::preferred_separator);
}

inline std::wstring WideOf(const std::filesystem::path& path)
{
    return StringUtil::ToWString(path.u8string());
}

// Binary, so that expectations hold byte for byte on Windows too.
std::string ReadBytes(const std::filesystem::path& file);
void WriteBytes(const std::filesystem::path& file, const std::string& bytes);

// A new folder under the temp folder, removed with its contents.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    std::wstring Wide() const { return WideOf(m_path); }

private:
    std::filesystem::path m_path;
};

}  // namespace kelvo::test
