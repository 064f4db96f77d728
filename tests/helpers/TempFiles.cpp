/*
 * Reads and writes whole files as raw bytes and ties a folder's life to an object. TempFolder
 * takes its folder from the platform's MakeTempFolder, and Write goes through WriteBytes and
 * WidePath.
 */
#include "Platform/Win32/Win32.h"

#include "TempFiles.h"

#include "TestHelpers.h"

#include <fstream>
#include <iterator>

namespace zelk::test {

TempFolder::TempFolder() : m_path(MakeTempFolder()) {}

TempFolder::~TempFolder()
{
    // The overload with an error code does not throw for a failed removal; an exception leaving a
    // destructor would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::wstring TempFolder::Write(const std::string& name, const std::string& bytes) const
{
    // The name is taken as UTF-8, whatever the system's code page.
    const std::filesystem::path file = m_path / std::filesystem::u8path(name);
    WriteBytes(file, bytes);
    return WidePath(file);
}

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

std::wstring WidePath(const std::filesystem::path& path) { return Wide(path.u8string().c_str()); }

}  // namespace zelk::test
