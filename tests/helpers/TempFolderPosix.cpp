/*
 * Makes temporary folders and FIFOs with the POSIX calls and finds devices under /dev.
 */
#include "TempFiles.h"

#include <cerrno>
#include <stdlib.h>
#include <sys/stat.h>
#include <system_error>

namespace zelk::test {

std::filesystem::path MakeTempFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "zelk-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so after success pattern holds the path of the new
    // folder.
    if (!mkdtemp(pattern.data())) {
        throw std::filesystem::filesystem_error("mkdtemp", pattern, std::error_code(errno, std::generic_category()));
    }
    return pattern;
}

std::wstring DevicePath(const char* name)
{
    return WidePath(std::filesystem::path("/dev") / name);
}

bool MakeFifo(const std::filesystem::path& path)
{
    return ::mkfifo(path.c_str(), 0600) == 0;
}

}  // namespace zelk::test
