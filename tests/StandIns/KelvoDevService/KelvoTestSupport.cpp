/*
 * Reads and writes whole files byte for byte, and gives a test a folder of its own with a random
 * name under the system's temp folder, removed with its contents when the object goes.
 */
#include "KelvoTestSupport.h"

#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

namespace kelvo::test {

std::string ReadBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::filesystem::path& file, const std::string& bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TempFolder::TempFolder()
{
    std::random_device random;
    const std::string name = "kelvo_tests_" + std::to_string(random()) + std::to_string(random());
    m_path = std::filesystem::temp_directory_path() / name;
    std::filesystem::create_directories(m_path);
}

TempFolder::~TempFolder()
{
    // The error_code overload reports a filesystem failure here instead of throwing, so a file
    // still held open cannot end the program from the destructor.
    std::error_code error;
    std::filesystem::remove_all(m_path, error);
}

}  // namespace kelvo::test
