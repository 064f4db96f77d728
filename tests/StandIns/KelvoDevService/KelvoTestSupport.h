// Small fixtures of the platform-library stand-in's tests.
#pragma once

#include "Platform/Win32/Win32.h"

#include "StandIns/KelvoDevService/KelvoStandIn.h"
#include "TempFiles.h"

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

// Paths and temporary folders are the shared test helpers'.
using zelk::test::ReadBytes;
using zelk::test::TempFolder;
using zelk::test::WriteBytes;

inline std::wstring WideOf(const std::filesystem::path& path) { return zelk::test::WidePath(path); }

}  // namespace kelvo::test
