#include "TempFiles.h"

#include <cerrno>
#include <stdlib.h>
#include <system_error>

namespace zelk::test {

std::filesystem::path MakeTempFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "zelk-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        throw std::filesystem::filesystem_error("mkdtemp", pattern, std::error_code(errno, std::generic_category()));
    }
    return pattern;
}

}  // namespace zelk::test
