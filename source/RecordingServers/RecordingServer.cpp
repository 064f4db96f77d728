#include "RecordingServer.h"

#include "Platform/Win32/ComRegistration.h"
#include "Platform/Win32/ModuleFileName.h"
#include "Platform/Win32/UniqueHandle.h"

#include "ServerObjects/TrackingServerObject.h"

#include "ServerObjects/ServerRecord.h"

#include <iterator>
#include <utility>
#include <vector>

namespace zelk::recorders {
namespace {

using UniqueKey = UniqueRegistryKey;

HRESULT FromStatus(LSTATUS status) { return HRESULT_FROM_WIN32(static_cast<unsigned long>(status)); }

// The system's text for a Win32 error, without its closing line break; empty when it has none.
std::wstring SystemReason(DWORD error)
{
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
        reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (length == 0 || !text) return std::wstring();
    std::wstring reason(text, length);
    LocalFree(text);
    while (!reason.empty() && (reason.back() == L'\n' || reason.back() == L'\r' || reason.back() == L' '))
        reason.pop_back();
    return reason;
}

// The failure of the last system call and its description, naming the file that could not be
// written and the system's reason.
std::pair<HRESULT, std::wstring> LastFailure(const std::wstring& path) noexcept
{
    const DWORD error = GetLastError();
    const HRESULT hr = error == 0 ? E_FAIL : HRESULT_FROM_WIN32(error);
    try {
        std::wstring reason = SystemReason(error);
        if (reason.empty()) reason = L"system error " + std::to_wstring(error);
        return {hr, L"the recording server cannot write its record to \"" + path + L"\": " + reason};
    } catch (...) {
        // Without memory for the text the HRESULT tells it alone.
        return {hr, std::wstring()};
    }
}

// How long a queued record waits for the records of the calls after it, so that a burst of
// calls goes out in one write.
constexpr DWORD kGatherMilliseconds = 2;
// A writer that falls this far behind is caught up by the calling thread.
constexpr std::size_t kMostQueued = 4096;

SRWLOCK s_liveLock = SRWLOCK_INIT;
RecordFile* s_live = nullptr;

// The environment variable of the server's own process, else the registry value.
std::wstring OutputPath()
{
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetEnvironmentVariableW(kOutputVariable, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) break;
        if (length < buffer.size()) return std::wstring(buffer.data(), length);
        buffer.resize(length);
    }
    DWORD bytes = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, kSettingsKey, L"Output", RRF_RT_REG_SZ, nullptr, nullptr, &bytes) != ERROR_SUCCESS)
        return {};
    std::vector<wchar_t> value(bytes / sizeof(wchar_t) + 1);
    bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    if (RegGetValueW(HKEY_CURRENT_USER, kSettingsKey, L"Output", RRF_RT_REG_SZ, nullptr, value.data(), &bytes) !=
        ERROR_SUCCESS)
        return {};
    return std::wstring(value.data());
}

HRESULT SetText(HKEY key, const wchar_t* name, const std::wstring& text)
{
    return FromStatus(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                     static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))));
}

HRESULT CreateKey(const std::wstring& name, UniqueKey& key)
{
    return FromStatus(RegCreateKeyExW(HKEY_CLASSES_ROOT, name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                      KEY_SET_VALUE, nullptr, key.Put(), nullptr));
}

std::wstring GuidText(const GUID& guid)
{
    wchar_t text[39];
    const int length = StringFromGUID2(guid, text, 39);
    return length > 0 ? std::wstring(text, static_cast<std::size_t>(length - 1)) : std::wstring();
}

}  // namespace

RecordFile::RecordFile() : m_path(OutputPath()), m_queued(ModuleRecordWrites() == RecordWrites::Queued)
{
    AcquireSRWLockExclusive(&s_liveLock);
    m_next = s_live;
    if (s_live) s_live->m_previous = this;
    s_live = this;
    ReleaseSRWLockExclusive(&s_liveLock);
}

RecordFile::~RecordFile()
{
    if (m_writer) {
        AcquireSRWLockExclusive(&m_queueLock);
        m_stopping = true;
        ReleaseSRWLockExclusive(&m_queueLock);
        WakeConditionVariable(&m_wake);
        (void)WaitForSingleObject(m_writer, INFINITE);
        CloseHandle(m_writer);
    }
    (void)WriteQueued(nullptr);
    AcquireSRWLockExclusive(&s_liveLock);
    if (m_previous) {
        m_previous->m_next = m_next;
    } else {
        s_live = m_next;
    }
    if (m_next) m_next->m_previous = m_previous;
    ReleaseSRWLockExclusive(&s_liveLock);
}

HRESULT RecordFile::Report(const Failure& failure) const noexcept
{
    if (!failure.description.empty()) standins::SetFailureDescription(failure.description);
    return failure.result;
}

HRESULT RecordFile::Write(CallRecord record)
{
    if (m_path.empty()) return S_OK;
    return Report(WriteQueued(&record));
}

HRESULT RecordFile::Post(CallRecord record)
{
    if (m_path.empty()) return S_OK;
    if (!m_queued) return Write(std::move(record));
    AcquireSRWLockExclusive(&m_queueLock);
    // Opening the file, and trying again after a failure, are this call's own, to report.
    if (!m_open || FAILED(m_failure.result)) {
        ReleaseSRWLockExclusive(&m_queueLock);
        return Write(std::move(record));
    }
    if (!m_writer) m_writer = CreateThread(nullptr, 0, &RecordFile::Writer, this, 0, nullptr);
    if (!m_writer) {
        ReleaseSRWLockExclusive(&m_queueLock);
        return Write(std::move(record));
    }
    try {
        m_queue.push_back(std::move(record));
    } catch (...) {
        ReleaseSRWLockExclusive(&m_queueLock);
        throw;
    }
    const bool wake = m_writerWaiting;
    const bool behind = m_queue.size() >= kMostQueued;
    ReleaseSRWLockExclusive(&m_queueLock);
    if (wake) WakeConditionVariable(&m_wake);
    if (behind) (void)WriteQueued(nullptr);
    return S_OK;
}

DWORD WINAPI RecordFile::Writer(void* self) noexcept
{
    RecordFile& file = *static_cast<RecordFile*>(self);
    for (;;) {
        AcquireSRWLockExclusive(&file.m_queueLock);
        // A standing failure waits for the next call, which tries again and reports it.
        while ((file.m_queue.empty() || FAILED(file.m_failure.result)) && !file.m_stopping) {
            file.m_writerWaiting = true;
            (void)SleepConditionVariableSRW(&file.m_wake, &file.m_queueLock, INFINITE, 0);
            file.m_writerWaiting = false;
        }
        const bool stopping = file.m_stopping;
        ReleaseSRWLockExclusive(&file.m_queueLock);
        if (stopping) return 0;  // what is left is written by the destructor
        Sleep(kGatherMilliseconds);
        (void)file.WriteQueued(nullptr);
    }
}

RecordFile::Failure RecordFile::WriteQueued(const CallRecord* also, bool tryOnly) noexcept
{
    if (tryOnly) {
        if (!TryAcquireSRWLockExclusive(&m_writeLock)) return {};
        if (!TryAcquireSRWLockExclusive(&m_queueLock)) {
            ReleaseSRWLockExclusive(&m_writeLock);
            return {};
        }
    } else {
        AcquireSRWLockExclusive(&m_writeLock);
        AcquireSRWLockExclusive(&m_queueLock);
    }
    std::vector<CallRecord> batch;
    batch.swap(m_queue);
    ReleaseSRWLockExclusive(&m_queueLock);

    Failure failure;
    if (!batch.empty() || also) {
        std::string data;
        try {
            for (const CallRecord& record : batch) {
                data += standins::ServerRecordLine(record.server, record.call, record.texts, record.numbers);
                data += '\n';
            }
            if (also) {
                data += standins::ServerRecordLine(also->server, also->call, also->texts, also->numbers);
                data += '\n';
            }
            failure = WriteWhole(data);
        } catch (...) {
            failure = {E_OUTOFMEMORY, std::wstring()};
        }
    }

    AcquireSRWLockExclusive(&m_queueLock);
    if (FAILED(failure.result) && !batch.empty()) {
        // Kept, in order, before whatever was queued meanwhile.
        try {
            batch.insert(batch.end(), std::make_move_iterator(m_queue.begin()), std::make_move_iterator(m_queue.end()));
            m_queue.swap(batch);
        } catch (...) {
            // Without memory to keep them the records are lost; the failure says so.
        }
    }
    try {
        m_failure = failure;
    } catch (...) {
        m_failure = {failure.result, std::wstring()};
    }
    m_open = static_cast<bool>(m_file);
    ReleaseSRWLockExclusive(&m_queueLock);
    ReleaseSRWLockExclusive(&m_writeLock);
    return failure;
}

RecordFile::Failure RecordFile::WriteWhole(const std::string& data) noexcept
{
    const auto failed = [this] {
        auto last = LastFailure(m_path);
        m_file.Reset();  // opened again at the next record
        return Failure{last.first, std::move(last.second)};
    };
    if (!m_file) {
        const HANDLE opened = CreateFileW(m_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (opened == INVALID_HANDLE_VALUE) return failed();
        m_file.Reset(opened);
    }
    if (data.empty()) return {};
    // Other objects and processes keep the same file open: the records go at the file's end as
    // it is while this one holds the file's lock (Wine's write to the end alone is not one step
    // across processes).
    OVERLAPPED whole{};
    if (!LockFileEx(m_file.Get(), LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) return failed();
    OVERLAPPED atEnd{};
    atEnd.Offset = 0xFFFFFFFF;
    atEnd.OffsetHigh = 0xFFFFFFFF;
    DWORD written = 0;
    const BOOL wrote = WriteFile(m_file.Get(), data.data(), static_cast<DWORD>(data.size()), &written, &atEnd);
    Failure failure;
    if (!wrote) {
        auto last = LastFailure(m_path);
        failure = {last.first, std::move(last.second)};
    } else if (written != data.size()) {
        failure = {HRESULT_FROM_WIN32(ERROR_WRITE_FAULT), std::wstring()};
    }
    (void)UnlockFileEx(m_file.Get(), 0, MAXDWORD, MAXDWORD, &whole);
    if (FAILED(failure.result)) m_file.Reset();
    return failure;
}

void RecordFile::WriteEveryQueued(bool processEnding) noexcept
{
    if (processEnding) {
        if (!TryAcquireSRWLockShared(&s_liveLock)) return;
    } else {
        AcquireSRWLockShared(&s_liveLock);
    }
    for (RecordFile* file = s_live; file; file = file->m_next) {
        if (!file->m_path.empty()) (void)file->WriteQueued(nullptr, processEnding);
    }
    ReleaseSRWLockShared(&s_liveLock);
}

DWORD SettingsNumber(const wchar_t* name, DWORD fallback)
{
    DWORD value = 0;
    DWORD bytes = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, kSettingsKey, name, RRF_RT_REG_DWORD, nullptr, &value, &bytes) != ERROR_SUCCESS)
        return fallback;
    return value;
}

HRESULT RegisterClassKeys(const ClassRegistration& registration)
{
    const std::wstring clsid = GuidText(registration.clsid);
    if (clsid.empty()) return E_UNEXPECTED;
    HRESULT hr = platform::RegisterProgId(registration.progId, registration.clsid);
    if (FAILED(hr)) return hr;

    const std::wstring classKey = L"CLSID\\" + clsid;
    UniqueKey key;
    if (FAILED(hr = CreateKey(classKey, key)) || FAILED(hr = SetText(key.Get(), nullptr, registration.description)))
        return hr;
    UniqueKey progIdKey;
    if (FAILED(hr = CreateKey(classKey + L"\\ProgID", progIdKey)) ||
        FAILED(hr = SetText(progIdKey.Get(), nullptr, registration.progId)))
        return hr;
    UniqueKey serverKey;
    if (FAILED(hr = CreateKey(classKey + L"\\" + registration.serverKey, serverKey)) ||
        FAILED(hr = SetText(serverKey.Get(), nullptr, registration.serverValue)))
        return hr;
    if (registration.threadingModel) hr = SetText(serverKey.Get(), L"ThreadingModel", registration.threadingModel);
    return hr;
}

HRESULT UnregisterClassKeys(const CLSID& clsid, const wchar_t* progId)
{
    const std::wstring text = GuidText(clsid);
    if (text.empty()) return E_UNEXPECTED;
    const HRESULT progIdResult = platform::UnregisterProgId(progId);
    const std::wstring classKey = L"CLSID\\" + text;
    LSTATUS status = RegDeleteTreeW(HKEY_CLASSES_ROOT, classKey.c_str());
    if (status == ERROR_FILE_NOT_FOUND) status = ERROR_SUCCESS;
    return FAILED(progIdResult) ? progIdResult : FromStatus(status);
}

std::wstring ModulePath(const void* address)
{
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(address), &module))
        return {};
    return platform::ModuleFileName(module);
}

}  // namespace zelk::recorders
