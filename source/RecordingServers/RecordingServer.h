// What the recording servers share, in every shape (in-process DLL, out-of-process EXE): where
// their records go, the module's count of live objects and locks, a class factory, and the
// registry keys that make a class known to COM.
#pragma once

#include "Platform/Win32/Win32.h"
#include "Platform/Win32/UniqueHandle.h"

#include "ServerObjects/InProcessServer.h"

#include "ServerObjects/RecordedArg.h"

#include <string>
#include <vector>

namespace zelk::recorders {

// The environment variable, in the server's own environment, naming the output file.
inline constexpr const wchar_t* kOutputVariable = L"ZELK_RECORDER_OUTPUT";
// Else the REG_SZ value "Output" of this key, under HKEY_CURRENT_USER; the EXE also reads the
// REG_DWORD "TimeLimitSeconds" there.
inline constexpr const wchar_t* kSettingsKey = L"Software\\ZelkClient\\RecordingServers";

// How a module's records reach the file. Each shape defines it: the DLL's calls are its host's
// own calls, and queue their records for a writer thread so that a call makes no system call;
// the EXE's calls cross processes already, and each record is written before its call returns,
// so that what a client was told was recorded survives the server's being killed.
enum class RecordWrites { BeforeReturn, Queued };
RecordWrites ModuleRecordWrites();

// One call as a server received it: what becomes its line.
struct CallRecord {
    const char* server;
    const char* call;
    std::vector<standins::RecordedArg> texts;
    std::vector<long long> numbers;
};

// One server object's output: named once, when the object is made (the setting as it is then),
// opened at the first record and kept open for appending. Records go at the file's end in whole
// lines under the file's lock, so records of several objects and processes never interleave,
// tear or overwrite each other. A file that cannot be opened or written fails that record, and
// every later one while it stands, with error information naming it and the system's reason;
// each later record tries again.
class RecordFile {
public:
    RecordFile();
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;
    // Writes what is still queued.
    ~RecordFile();

    // Writes record, after every record queued before it, before returning.
    HRESULT Write(CallRecord record);
    // With RecordWrites::Queued: queues record for the object's writer thread, which writes the
    // records of a burst of calls in one write; a record that cannot be written then is kept and
    // fails the next call. Otherwise as Write.
    HRESULT Post(CallRecord record);

    // Writes what every object's file has queued, on the calling thread: for a process that ends
    // while objects live. processEnding: the process's other threads are gone, and a lock one of
    // them held is passed by, not waited for.
    static void WriteEveryQueued(bool processEnding) noexcept;

private:
    struct Failure {
        HRESULT result = S_OK;
        std::wstring description;
    };

    // Writes the queue, then also (when given), in one write; on a failure the queue is kept
    // (also is not) and the failure stands until a write succeeds.
    Failure WriteQueued(const CallRecord* also, bool tryOnly = false) noexcept;
    Failure WriteWhole(const std::string& data) noexcept;
    HRESULT Report(const Failure& failure) const noexcept;
    static DWORD WINAPI Writer(void* self) noexcept;

    const std::wstring m_path;
    const bool m_queued;
    // The queue, the standing failure and the writer's state.
    SRWLOCK m_queueLock = SRWLOCK_INIT;
    CONDITION_VARIABLE m_wake = CONDITION_VARIABLE_INIT;
    std::vector<CallRecord> m_queue;
    Failure m_failure;
    bool m_open = false;  // as the file is, for the calls' threads
    bool m_writerWaiting = false;
    bool m_stopping = false;
    HANDLE m_writer = nullptr;
    // The file; held while a write is made, so that writes keep their order.
    SRWLOCK m_writeLock = SRWLOCK_INIT;
    UniqueHandle m_file;
    // The live files, for WriteEveryQueued.
    RecordFile* m_next = nullptr;
    RecordFile* m_previous = nullptr;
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
