// What the recording servers share, in every shape (in-process DLL, out-of-process EXE): where
// their records go, the module's count of live objects and locks, a class factory, and the
// registry keys that make a class known to COM.
#pragma once

#include "Platform/Win32/Win32.h"

#include "StandIns/Common/InProcessServer.h"

#include <mutex>
#include <string>

namespace zelk::recorders {

// The environment variable, in the server's own environment, naming the output file.
inline constexpr const wchar_t* kOutputVariable = L"ZELK_RECORDER_OUTPUT";
// Else the REG_SZ value "Output" of this key, under HKEY_CURRENT_USER; the EXE also reads the
// REG_DWORD "TimeLimitSeconds" there.
inline constexpr const wchar_t* kSettingsKey = L"Software\\ZelkClient\\RecordingServers";

// Appends line and a line feed to the output file, created when missing. S_OK when written, or
// when no file is named; else the failure, which the calling server method returns. The file is
// named anew and opened for this record alone.
HRESULT AppendRecord(const std::string& line);

// One server object's output: named once, when the object is made (the setting as it is then),
// opened at the first record and kept open for appending. Each record is one write of one whole
// line at the file's end under the file's lock, so records of several objects and processes
// never interleave, tear or overwrite each other. A file that cannot
// be opened or written fails that record, with error information naming it and the system's
// reason, and is opened again at the next.
class RecordFile {
public:
    RecordFile();
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    HRESULT Append(const std::string& line);

private:
    struct CloseFile {
        void operator()(HANDLE file) const noexcept { CloseHandle(file); }
    };
    const std::wstring m_path;
    UniqueAny<HANDLE, CloseFile> m_file;
    std::mutex m_mutex;
};

// A DWORD value of the settings key, or fallback when it is absent.
DWORD SettingsNumber(const wchar_t* name, DWORD fallback);

// The module's count of objects and class-factory locks. Each shape defines them: the DLL
// counts for DllCanUnloadNow, the EXE ends when the count falls to zero.
void LockModule();
void UnlockModule();

struct ModuleLocks {
    static void Lock() { LockModule(); }
    static void Unlock() { UnlockModule(); }
};

// Makes Object instances, LockServer counting as the module's locks.
template <class Object>
using ModuleFactory = standins::InProcessClassFactory<Object, standins::AlwaysCreate, ModuleLocks>;

// What one class writes to the registry: HKCR\<progId>\CLSID, and HKCR\CLSID\{clsid} with its
// ProgID and a server key (InprocServer32 with a threading model, or LocalServer32) holding
// serverValue.
struct ClassRegistration {
    const CLSID& clsid;
    const wchar_t* progId;
    const wchar_t* description;
    const wchar_t* serverKey;
    std::wstring serverValue;
    const wchar_t* threadingModel;  // null: none
};
HRESULT RegisterClassKeys(const ClassRegistration& registration);
// Removes every key RegisterClassKeys wrote; keys already gone are no failure.
HRESULT UnregisterClassKeys(const CLSID& clsid, const wchar_t* progId);

// The path of the module (DLL or EXE) that holds address.
std::wstring ModulePath(const void* address);

}  // namespace zelk::recorders
