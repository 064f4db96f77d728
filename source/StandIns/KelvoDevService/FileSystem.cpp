#include "Platform/Win32/Win32.h"

#include "kelvo/FileSystem.h"

#include "kelvo/StringUtil.h"

#include <exception>
#include <new>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>

namespace kelvo {
namespace {

namespace fs = std::filesystem;

// Windows paths take both separators and prefer the backslash; elsewhere only '/'.
constexpr bool s_windowsPaths = fs::path::preferred_separator == '\\';
constexpr wchar_t s_separator = static_cast<wchar_t>(fs::path::preferred_separator);

bool IsSeparator(wchar_t c)
{
    return c == L'/' || (s_windowsPaths && c == L'\\');
}

bool IsAbsolute(const std::wstring& name)
{
    // std::filesystem calls "\\server" alone relative (no root directory); for a name it is not.
    if (s_windowsPaths && name.size() >= 2 && IsSeparator(name[0]) && IsSeparator(name[1])) return true;
    try {
        return fs::u8path(StringUtil::ToString(name)).is_absolute();
    } catch (const std::bad_alloc&) {
        // Not known is not relative: joined to the folder, an absolute name would name another file.
        throw;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

std::wstring FilePath::Combine(const std::wstring& folder, const std::wstring& name)
{
    if (folder.empty()) return name;
    if (name.empty()) return folder;
    if (IsAbsolute(name)) return name;
    const bool folderEnds = IsSeparator(folder.back());
    // Only on Windows can a name that is not absolute start with a separator ("\\x").
    const bool nameStarts = IsSeparator(name.front());
    if (folderEnds && nameStarts) return folder + name.substr(1);
    if (folderEnds || nameStarts) return folder + name;
    return folder + s_separator + name;
}

std::string FileUtility::Load(const std::wstring& path)
{
    try {
        const fs::path file = fs::u8path(StringUtil::ToString(path));
        // Opening a directory succeeds on Linux and only the reads fail: ask first.
        std::error_code error;
        if (fs::is_directory(file, error)) return {};
        std::ifstream in(file, std::ios::binary);
        if (!in) return {};
        // One sized read where the size is known; a file that is not seekable (a pipe) or that
        // grew meanwhile is read on to its end.
        std::string bytes;
        in.seekg(0, std::ios::end);
        const std::streamoff size = in.tellg();
        in.seekg(0, std::ios::beg);
        if (size > 0 && in) {
            bytes.resize(static_cast<std::size_t>(size));
            in.read(bytes.data(), size);
            bytes.resize(static_cast<std::size_t>(in.gcount()));
        }
        in.clear();
        bytes.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad()) return {};
        return bytes;
    } catch (const std::bad_alloc&) {
        // Out of memory is no unreadable file: its caller is told as it is.
        throw;
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace kelvo
