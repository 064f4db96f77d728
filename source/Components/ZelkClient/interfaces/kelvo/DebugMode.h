// Debug switches of the platform and its debug warning.
#pragma once

#include "KelvoApi.h"

#include <string>

namespace kelvo {

struct DebugModeGroup {
    enum EnDebugModeGroupType {
        EnGeneral = 0,
        EnRendering = 5,
        EnDocument = 10,
        EnNetwork = 15,
        EnPlatform = 20,
        EnUserBehavior = 25,
        EnOther = 30,
    };
};

// A named switch, registered for as long as the object lives. The host turns switches on;
// their owners only read them.
class KELVO_API DebugMode {
public:
    DebugMode(const std::wstring& name, const std::wstring& title, DebugModeGroup::EnDebugModeGroupType groupType,
              const std::wstring& author, const std::wstring& date, const std::wstring& description);
    ~DebugMode();
    DebugMode(const DebugMode&) = delete;
    DebugMode& operator=(const DebugMode&) = delete;

    const std::wstring& GetName() const;
    bool IsOn() const;

private:
    std::wstring m_name;
};

class KELVO_API DebugMessageMgr {
public:
    static DebugMessageMgr* GetDebugMessageMgr();

    // Shows a debug warning raised at sourceFile:line in function.
    void ShowDebugWarn(const char* sourceFile, int line, const char* function, const std::wstring& text,
                       const std::wstring& author, const std::wstring& date);

    DebugMessageMgr(const DebugMessageMgr&) = delete;
    DebugMessageMgr& operator=(const DebugMessageMgr&) = delete;

protected:
    // The one instance is the platform library's.
    DebugMessageMgr() = default;
};

}  // namespace kelvo
