// Files that a test writes and that go away with it.
#pragma once

#include <filesystem>
#include <string>

namespace zelk::test {

// The full path as wide text, through UTF-8 on every platform.
std::wstring WidePath(const std::filesystem::path& path);

// Binary, so that expectations hold byte for byte on Windows too.
std::string ReadBytes(const std::filesystem::path& file);
void WriteBytes(const std::filesystem::path& file, const std::string& bytes);

// A new empty folder under the system's temporary folder, made by a call that fails rather than
// reuse a folder that exists; throws std::filesystem::filesystem_error when none can be made.
std::filesystem::path MakeTempFolder();

// The program's own path of a device of the system ("full" for /dev/full): Wine shows the root
// of the Linux file system as Z:.
std::wstring DevicePath(const char* name);
// Makes a FIFO at path; false where the system has none (Windows).
bool MakeFifo(const std::filesystem::path& path);

// A folder of its own under the system's temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    std::wstring Wide() const { return WidePath(m_path); }
    // Writes bytes to name inside the folder and returns the file's full path as wide text.
    std::wstring Write(const std::string& name, const std::string& bytes) const;

private:
    std::filesystem::path m_path;
};

}  // namespace zelk::test
