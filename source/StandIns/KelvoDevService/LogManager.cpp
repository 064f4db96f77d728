#include "Platform/Win32/Win32.h"

#include "kelvo/LogManager.h"

#include "Environment.h"
#include "KelvoStandIn.h"
#include "kelvo/FileSystem.h"
#include "kelvo/StringUtil.h"

#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace kelvo {
namespace {

namespace fs = std::filesystem;

const wchar_t s_hostLogName[] = L"host";
const wchar_t s_logExt[] = L".log";

std::wstring DefaultLogFolder()
{
    if (auto folder = internal::ReadEnvironment("KELVO_LOG_DIR"); folder && !folder->empty()) return *folder;
    std::error_code error;
    const fs::path temp = fs::temp_directory_path(error);
    return FilePath::Combine(error ? std::wstring() : StringUtil::ToWString(temp.u8string()), L"KelvoDevService");
}

constexpr bool s_windowsPaths = fs::path::preferred_separator == '\\';

bool IsSeparator(wchar_t c)
{
    return c == L'/' || (s_windowsPaths && c == L'\\');
}

bool IsDriveRoot(const std::wstring& folder)
{
    return s_windowsPaths && folder.size() == 3 && folder[1] == L':';
}

std::wstring WithoutTrailingSeparators(std::wstring folder)
{
    // A root ("/", "C:\\") keeps its separator: without it, it names another folder.
    while (folder.size() > 1 && IsSeparator(folder.back()) && !IsDriveRoot(folder)) {
        folder.pop_back();
    }
    return folder;
}

// What the registry makes: every LogManager is one of these, so the registry may read any
// manager's name and folder through it.
class RegisteredLog final : public LogManager {
public:
    RegisteredLog(std::wstring logName, std::wstring folder) : LogManager(std::move(logName), std::move(folder)) {}
    static const RegisteredLog& Of(const LogManager& log) { return static_cast<const RegisteredLog&>(log); }
    const std::wstring& Name() const { return m_logName; }
    const std::wstring& Folder() const { return m_folder; }
};

standin::LogCall CallOf(standin::LogCall::Kind kind, const LogManager* manager)
{
    standin::LogCall call;
    call.kind = kind;
    call.manager = manager;
    return call;
}

}  // namespace

// Process-wide state of the logs. Never destroyed, so that statics of the host destroyed after
// this library's can still log.
class LogManagerRegistry {
public:
    static LogManagerRegistry& Instance()
    {
        static LogManagerRegistry* s_instance = new LogManagerRegistry;
        return *s_instance;
    }

    LogManager* CreateOrGet(const std::wstring& logName, const std::wstring& folder, bool truncate)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const std::wstring name = logName.empty() ? std::wstring(s_hostLogName) : logName;
        auto& slot = m_managers[{name, folder}];
        if (!slot) {
            slot = std::make_unique<RegisteredLog>(name, folder);
            if (truncate) m_startAnew.insert(slot.get());
        }
        return slot.get();
    }

    std::wstring LogFolder()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_logFolder.empty() ? DefaultLogFolder() : m_logFolder;
    }

    void SetLogFolder(const std::wstring& folder)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_logFolder = folder;
    }

    // One object per folder: the log folder may change, and a pointer handed out stays valid.
    LogBase* Journal()
    {
        const std::wstring folder = WithoutTrailingSeparators(LogFolder());
        std::lock_guard<std::mutex> lock(m_mutex);
        auto& slot = m_journals[folder];
        if (!slot) slot = std::make_unique<LogBase>(folder, L"journal", s_logExt);
        return slot.get();
    }

    std::wstring FilePathOf(const LogManager& log)
    {
        const RegisteredLog& registered = RegisteredLog::Of(log);
        const std::wstring folder = registered.Folder().empty() ? LogFolder() : registered.Folder();
        return FilePath::Combine(folder, registered.Name() + s_logExt);
    }

    void Write(const LogManager& log, const std::string& line, bool flushNow)
    {
        const fs::path file = fs::u8path(StringUtil::ToString(FilePathOf(log)));
        std::lock_guard<std::mutex> lock(m_writeMutex);
        std::error_code error;
        if (file.has_parent_path()) fs::create_directories(file.parent_path(), error);
        const bool startAnew = m_startAnew.count(&log) != 0;
        // Opened per line: a changed log folder or a removed file is picked up at once.
        std::ofstream out(file, std::ios::binary | (startAnew ? std::ios::trunc : std::ios::app));
        if (!out) return;
        m_startAnew.erase(&log);
        out.write(line.data(), static_cast<std::streamsize>(line.size()));
        if (flushNow) out.flush();
    }

    standin::ListenerId AddListener(standin::LogListener listener) { return Add(m_listeners, std::move(listener)); }
    void RemoveListener(standin::ListenerId id) { Remove(m_listeners, id); }
    // A copy, called without the lock: a listener may log, or add and remove listeners.
    std::vector<standin::LogListener> Listeners() { return CopyOf(m_listeners); }

    standin::ListenerId AddCallListener(standin::LogCallListener listener)
    {
        return Add(m_callListeners, std::move(listener));
    }
    void RemoveCallListener(standin::ListenerId id) { Remove(m_callListeners, id); }
    // Called without the lock, as the line listeners are.
    void Tell(const standin::LogCall& call)
    {
        for (const auto& listener : CopyOf(m_callListeners)) listener(call);
    }

private:
    template <class Listener>
    using ListenerMap = std::map<standin::ListenerId, Listener>;

    template <class Listener>
    standin::ListenerId Add(ListenerMap<Listener>& listeners, Listener listener)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const standin::ListenerId id = m_nextListenerId++;
        listeners.emplace(id, std::move(listener));
        return id;
    }

    template <class Listener>
    void Remove(ListenerMap<Listener>& listeners, standin::ListenerId id)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        listeners.erase(id);
    }

    template <class Listener>
    std::vector<Listener> CopyOf(const ListenerMap<Listener>& listeners)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<Listener> copy;
        for (const auto& entry : listeners) copy.push_back(entry.second);
        return copy;
    }

    std::mutex m_mutex;       // everything but the files
    std::mutex m_writeMutex;  // the files and m_startAnew: lines never interleave
    std::map<std::pair<std::wstring, std::wstring>, std::unique_ptr<RegisteredLog>> m_managers;
    std::set<const LogManager*> m_startAnew;
    std::map<std::wstring, std::unique_ptr<LogBase>> m_journals;
    std::wstring m_logFolder;
    std::map<standin::ListenerId, standin::LogListener> m_listeners;
    std::map<standin::ListenerId, standin::LogCallListener> m_callListeners;
    standin::ListenerId m_nextListenerId = 1;
};

LogBase::LogBase(std::wstring folderPath, std::wstring fileName, std::wstring fileExt)
    : m_folderPath(std::move(folderPath)), m_fileName(std::move(fileName)), m_fileExt(std::move(fileExt))
{
}

std::wstring LogBase::GetFolderPath() const { return m_folderPath; }
std::wstring LogBase::GetFileName() const { return m_fileName; }
std::wstring LogBase::GetFileExt() const { return m_fileExt; }

LogManager::LogManager(std::wstring logName, std::wstring folder) : m_logName(std::move(logName)), m_folder(std::move(folder))
{
}

LogManager* LogManager::CreateOrGetForWrite(const std::wstring& logName, const std::wstring& folder, bool truncate)
{
    LogManagerRegistry& registry = LogManagerRegistry::Instance();
    LogManager* log = registry.CreateOrGet(logName, folder, truncate);
    standin::LogCall call = CallOf(standin::LogCall::Kind::CreateOrGetForWrite, log);
    call.logName = logName;
    call.folder = folder;
    call.truncate = truncate;
    registry.Tell(call);
    return log;
}

LogManager* LogManager::Get()
{
    LogManagerRegistry& registry = LogManagerRegistry::Instance();
    LogManager* log = registry.CreateOrGet(std::wstring(), std::wstring(), false);
    registry.Tell(CallOf(standin::LogCall::Kind::Get, log));
    return log;
}

void LogManager::WriteLine(LogTypeOfLogManager type, const std::wstring& text, bool flushNow)
{
    LogManagerRegistry& registry = LogManagerRegistry::Instance();
    try {
        registry.Write(*this, StringUtil::ToString(text) + '\n', flushNow);
    } catch (const std::exception&) {
        // A log that cannot be written loses the line; its caller goes on.
    }
    for (const auto& listener : registry.Listeners()) listener(type, text);
    standin::LogCall call = CallOf(standin::LogCall::Kind::WriteLine, this);
    call.type = type;
    call.text = text;
    call.flushNow = flushNow;
    registry.Tell(call);
}

LogBase* LogManager::GetJournalFullLogInstance()
{
    LogManagerRegistry& registry = LogManagerRegistry::Instance();
    LogBase* journal = registry.Journal();
    registry.Tell(CallOf(standin::LogCall::Kind::GetJournalFullLogInstance, this));
    return journal;
}

namespace standin {

void SetLogFolder(const std::wstring& folder) { LogManagerRegistry::Instance().SetLogFolder(folder); }
std::wstring GetLogFolder() { return LogManagerRegistry::Instance().LogFolder(); }
std::wstring GetLogFilePath(const LogManager& log) { return LogManagerRegistry::Instance().FilePathOf(log); }
ListenerId AddLogListener(LogListener listener) { return LogManagerRegistry::Instance().AddListener(std::move(listener)); }
void RemoveLogListener(ListenerId id) { LogManagerRegistry::Instance().RemoveListener(id); }
ListenerId AddLogCallListener(LogCallListener listener)
{
    return LogManagerRegistry::Instance().AddCallListener(std::move(listener));
}
void RemoveLogCallListener(ListenerId id) { LogManagerRegistry::Instance().RemoveCallListener(id); }

}  // namespace standin
}  // namespace kelvo
