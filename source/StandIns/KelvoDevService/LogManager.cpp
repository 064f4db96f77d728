#include "Platform/Win32/Win32.h"

#include "kelvo/LogManager.h"

#include "Environment.h"
#include "KelvoStandIn.h"
#include "ListenerList.h"
#include "kelvo/FileSystem.h"
#include "kelvo/StringUtil.h"

#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace kelvo {
namespace {

namespace fs = std::filesystem;

const wchar_t s_hostLogName[] = L"host";
const wchar_t s_logExt[] = L".log";

const wchar_t s_folderName[] = L"KelvoDevService";

// A variable's value when it is set and not empty.
std::optional<std::wstring> Setting(const char* name)
{
    std::optional<std::wstring> value = internal::ReadEnvironment(name);
    if (value && value->empty()) value.reset();
    return value;
}

// KELVO_LOG_DIR when set; else the folder where the platform keeps an application's state for
// the user who runs it, so that one user's logs are never in a folder every user writes to:
// %LOCALAPPDATA%\KelvoDevService (Windows), $XDG_STATE_HOME/KelvoDevService or
// ~/.local/state/KelvoDevService. The temp folder's KelvoDevService only when none is known.
std::wstring DefaultLogFolder()
{
    if (auto folder = Setting("KELVO_LOG_DIR")) return *folder;
    if (auto local = Setting("LOCALAPPDATA")) return FilePath::Combine(*local, s_folderName);
    if (auto state = Setting("XDG_STATE_HOME")) return FilePath::Combine(*state, s_folderName);
    if (auto home = Setting("HOME"))
        return FilePath::Combine(FilePath::Combine(FilePath::Combine(*home, L".local"), L"state"), s_folderName);
    std::error_code error;
    const fs::path temp = fs::temp_directory_path(error);
    return FilePath::Combine(error ? std::wstring() : StringUtil::ToWString(temp.u8string()), s_folderName);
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
//
// A new-handler may write to the host log from inside any allocation, also one made in here:
// nothing is allocated while m_mutex is held (new entries are made beforehand and linked in),
// and the file writer's lock is re-entrant.
class LogManagerRegistry {
public:
    static LogManagerRegistry& Instance()
    {
        static LogManagerRegistry* s_instance = new LogManagerRegistry;
        return *s_instance;
    }

    LogManager* CreateOrGet(const std::wstring& logName, const std::wstring& folder, bool truncate)
    {
        const std::wstring name = logName.empty() ? std::wstring(s_hostLogName) : logName;
        ManagerKey key{name, folder};
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            const auto it = m_managers.find(key);
            if (it != m_managers.end()) return it->second.get();
        }
        auto node = MakeNode(m_managers, std::move(key), std::make_unique<RegisteredLog>(name, folder));
        LogManager* created = node.mapped().get();
        auto startAnew = MakeNode(m_startAnew, static_cast<const LogManager*>(created));
        // Marked before it is published, so that its first line already truncates.
        if (truncate) {
            std::lock_guard<std::recursive_mutex> lock(m_writeMutex);
            m_startAnew.insert(std::move(startAnew));
        }
        LogManager* manager = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            manager = m_managers.insert(std::move(node)).position->second.get();
        }
        if (manager != created && truncate) {
            // Another thread made it first; the one made here was never handed out.
            std::lock_guard<std::recursive_mutex> lock(m_writeMutex);
            m_startAnew.erase(created);
        }
        return manager;
    }

    std::wstring LogFolder()
    {
        std::shared_ptr<const std::wstring> folder;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            folder = m_logFolder;
        }
        return folder && !folder->empty() ? *folder : DefaultLogFolder();
    }

    void SetLogFolder(const std::wstring& folder)
    {
        std::shared_ptr<const std::wstring> chosen = std::make_shared<const std::wstring>(folder);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_logFolder.swap(chosen);
    }

    // One object per folder: the log folder may change, and a pointer handed out stays valid.
    LogBase* Journal()
    {
        std::wstring folder = WithoutTrailingSeparators(LogFolder());
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            const auto it = m_journals.find(folder);
            if (it != m_journals.end()) return it->second.get();
        }
        auto journal = std::make_unique<LogBase>(folder, L"journal", s_logExt);
        auto node = MakeNode(m_journals, std::move(folder), std::move(journal));
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_journals.insert(std::move(node)).position->second.get();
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
        std::lock_guard<std::recursive_mutex> lock(m_writeMutex);
        std::error_code error;
        if (file.has_parent_path()) fs::create_directories(file.parent_path(), error);
        // Taken before opening: a line written from inside the open must not be truncated by it.
        auto startAnew = m_startAnew.extract(&log);
        // Opened per line: a changed log folder or a removed file is picked up at once.
        std::ofstream out(file, std::ios::binary | (startAnew ? std::ios::trunc : std::ios::app));
        if (!out) {
            if (startAnew) m_startAnew.insert(std::move(startAnew));
            return;
        }
        out.write(line.data(), static_cast<std::streamsize>(line.size()));
        if (flushNow) out.flush();
    }

    standin::ListenerId AddListener(standin::LogListener listener) { return m_listeners.Add(std::move(listener)); }
    void RemoveListener(standin::ListenerId id) { m_listeners.Remove(id); }
    std::shared_ptr<const internal::ListenerList<standin::LogListener>::Entries> Listeners()
    {
        return m_listeners.Snapshot();
    }

    standin::ListenerId AddCallListener(standin::LogCallListener listener)
    {
        return m_callListeners.Add(std::move(listener));
    }
    void RemoveCallListener(standin::ListenerId id) { m_callListeners.Remove(id); }
    // Called without a lock, as the line listeners are.
    void Tell(const standin::LogCall& call)
    {
        const auto listeners = m_callListeners.Snapshot();
        for (const auto& entry : *listeners) entry.second(call);
    }

private:
    using ManagerKey = std::pair<std::wstring, std::wstring>;

    // A map or set node made outside any lock, to be linked in under one without allocating.
    template <class Container, class... Args>
    static typename Container::node_type MakeNode(const Container&, Args&&... args)
    {
        Container staging;
        staging.emplace(std::forward<Args>(args)...);
        return staging.extract(staging.begin());
    }

    std::mutex m_mutex;                  // the managers, the journals and the log folder
    std::recursive_mutex m_writeMutex;   // the files and m_startAnew: lines never interleave
    std::map<ManagerKey, std::unique_ptr<RegisteredLog>> m_managers;
    std::set<const LogManager*> m_startAnew;
    std::map<std::wstring, std::unique_ptr<LogBase>> m_journals;
    std::shared_ptr<const std::wstring> m_logFolder;
    internal::ListenerList<standin::LogListener> m_listeners;
    internal::ListenerList<standin::LogCallListener> m_callListeners;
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
    } catch (const std::bad_alloc&) {
        // Out of memory is its caller's to know, as any other allocation of its call.
        throw;
    } catch (const std::exception&) {
        // A log file that cannot be written loses the line; its caller goes on.
    }
    // Called without a lock: a listener may log, or add and remove listeners.
    const auto listeners = registry.Listeners();
    for (const auto& entry : *listeners) entry.second(type, text);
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
