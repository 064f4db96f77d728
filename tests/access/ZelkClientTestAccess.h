// The one way in for tests and benchmarks to the facade's private steps. Built into their own
// programs with the library's objects; the shipped library knows nothing of it.
#pragma once

#include "ZelkClientUtil.h"

#include "ITrackingServer.h"

#include <string>
#include <vector>

namespace zelk {

class ZelkClientTestAccess {
public:
    // Makes server the tracking server and sets the client-initialised flag, as a successful
    // Start leaves them; null and false undo that.
    static void UseTrackingServer(ITrackingServer* server, bool clientInitialized);

    static bool LogByZelkClient(const ZelkClientUtil::Action& action);
    static std::wstring BuildPayload(const ZelkClientUtil::Action& action);
    static std::wstring ConvertPathSlash(const std::wstring& path);

    static ZelkClientUtil::Action& PendingAction();
    static std::vector<std::wstring>& IgnoredActionNames();
    static bool ClientInitialized();
    // The attributes that have no setter.
    static void SetProductAttributes(const std::wstring& appName, const std::wstring& appVersion,
                                     const std::wstring& pidCode);
    static std::wstring AppName();
    static std::wstring PidCode();
};

}  // namespace zelk
