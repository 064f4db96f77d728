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

}  // namespace kelvo::test
