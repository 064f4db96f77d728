#include "Platform/Win32/Win32.h"

#include "kelvo/DebugMode.h"

#include "Environment.h"
#include "KelvoStandIn.h"
#include "ListenerList.h"
#include "kelvo/StringUtil.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace kelvo {
namespace {

// The switches alive and the host's choices. Never destroyed: switches that are statics of
// the host unregister while the process ends, after this library's statics are gone.
struct DebugSwitches {
    std::mutex m_mutex;
    std::vector<std::pair<const DebugMode*, standin::DebugModeInfo>> m_registered;
    std::map<std::wstring, bool> m_chosen;
};

DebugSwitches& Switches()
{
    static DebugSwitches* s_switches = new DebugSwitches;
    return *s_switches;
}

using DebugWarnListeners = internal::ListenerList<standin::DebugWarnListener>;

DebugWarnListeners& WarnListeners()
{
    static DebugWarnListeners* s_listeners = new DebugWarnListeners;
    return *s_listeners;
}

}  // namespace

DebugMode::DebugMode(const std::wstring& name, const std::wstring& title, DebugModeGroup::EnDebugModeGroupType groupType,
                     const std::wstring& author, const std::wstring& date, const std::wstring& description)
    : m_name(name)
{
    DebugSwitches& switches = Switches();
    std::lock_guard<std::mutex> lock(switches.m_mutex);
    switches.m_registered.emplace_back(this, standin::DebugModeInfo{name, title, groupType, author, date, description});
}

DebugMode::~DebugMode()
{
    DebugSwitches& switches = Switches();
    std::lock_guard<std::mutex> lock(switches.m_mutex);
    auto& registered = switches.m_registered;
    registered.erase(std::remove_if(registered.begin(), registered.end(),
                                    [this](const auto& entry) { return entry.first == this; }),
                     registered.end());
}

const std::wstring& DebugMode::GetName() const
{
    return m_name;
}

bool DebugMode::IsOn() const
{
    {
        DebugSwitches& switches = Switches();
        std::lock_guard<std::mutex> lock(switches.m_mutex);
        const auto it = switches.m_chosen.find(m_name);
        if (it != switches.m_chosen.end()) return it->second;
    }
    const auto listed = internal::ReadEnvironment("KELVO_DEBUG_SWITCHES");
    if (!listed) return false;
    const auto names = internal::SplitList(*listed);
    return std::find(names.begin(), names.end(), m_name) != names.end();
}

DebugMessageMgr* DebugMessageMgr::GetDebugMessageMgr()
{
    // The one instance; never destroyed, so that the host's statics may warn while they go.
    struct Instance final : DebugMessageMgr {};
    static DebugMessageMgr* s_instance = new Instance;
    return s_instance;
}

void DebugMessageMgr::ShowDebugWarn(const char* sourceFile, int line, const char* function, const std::wstring& text,
                                    const std::wstring& author, const std::wstring& date)
{
    const standin::DebugWarn warn{sourceFile ? sourceFile : "", line, function ? function : "", text, author, date};

    // Printed first, so that a listener that throws cannot hide it. One write of the whole line,
    // so that warnings of several threads never mix.
    const std::string message = "kelvo debug warning: " + warn.file + "(" + std::to_string(line) + ") " + warn.function +
                                ": " + StringUtil::ToString(text) + "\n";
    std::fwrite(message.data(), 1, message.size(), stderr);
    std::fflush(stderr);

    // Called without the lock: a listener may warn, log, or add and remove listeners.
    const auto listeners = WarnListeners().Snapshot();
    for (const auto& entry : *listeners) entry.second(warn);
}

namespace standin {

void SetDebugSwitch(const std::wstring& name, bool on)
{
    DebugSwitches& switches = Switches();
    std::lock_guard<std::mutex> lock(switches.m_mutex);
    switches.m_chosen[name] = on;
}

void ClearDebugSwitches()
{
    DebugSwitches& switches = Switches();
    std::lock_guard<std::mutex> lock(switches.m_mutex);
    switches.m_chosen.clear();
}

std::vector<DebugModeInfo> RegisteredDebugModes()
{
    DebugSwitches& switches = Switches();
    std::lock_guard<std::mutex> lock(switches.m_mutex);
    std::vector<DebugModeInfo> infos;
    for (const auto& entry : switches.m_registered) infos.push_back(entry.second);
    return infos;
}

ListenerId AddDebugWarnListener(DebugWarnListener listener) { return WarnListeners().Add(std::move(listener)); }

void RemoveDebugWarnListener(ListenerId id) { WarnListeners().Remove(id); }

}  // namespace standin
}  // namespace kelvo
