// Paths and files of the platform library.
#pragma once

#include "KelvoApi.h"

#include <string>

namespace kelvo {

class KELVO_API FilePath {
public:
    // folder and name joined with the platform's separator (one separator, never two); an
    // absolute name is returned as it stands, and an empty part gives the other one unchanged.
    // Never throws anything but std::bad_alloc.
    static std::wstring Combine(const std::wstring& folder, const std::wstring& name);
};

class KELVO_API FileUtility {
public:
    // The whole file's bytes; empty, and no exception, when it cannot be read.
    static std::string Load(const std::wstring& path);
};

}  // namespace kelvo
