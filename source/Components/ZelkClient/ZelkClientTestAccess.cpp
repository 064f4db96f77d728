/*
 * Forwards to the private statics of ZelkClientUtil and adds no checks of its own. The server, the
 * running flag and the product attributes can be set directly, so actions can be sent without a
 * Start. The references handed out are the live state, not copies.
 */
#include "ZelkClientTestAccess.h"

#include "ZelkClientState.h"

namespace zelk {

// Bypasses InitZelkClient, so the server gets no Init call here. LogAction needs both a non-null
// server and a true flag.
void ZelkClientTestAccess::UseTrackingServer(ITrackingServer* server, bool clientInitialized)
{
    detail::TrackingServer() = ComPtr<ITrackingServer>(server);
    ZelkClientUtil::s_clientInitialized = clientInitialized;
}

bool ZelkClientTestAccess::LogByZelkClient(const ZelkClientUtil::Action& action)
{
    return ZelkClientUtil::LogByZelkClient(action);
}

std::wstring ZelkClientTestAccess::BuildPayload(const ZelkClientUtil::Action& action)
{
    return ZelkClientUtil::BuildPayload(action);
}

std::wstring ZelkClientTestAccess::ConvertPathSlash(const std::wstring& path)
{
    return ZelkClientUtil::ConvertPathSlash(path);
}

ZelkClientUtil::Action& ZelkClientTestAccess::PendingAction() { return ZelkClientUtil::s_action; }

// Names pushed here directly skip the newline replacement of RegisterShouldBeIngoredAction.
std::vector<std::wstring>& ZelkClientTestAccess::IgnoredActionNames() { return ZelkClientUtil::s_ingoredActionNames; }

bool ZelkClientTestAccess::ClientInitialized() { return ZelkClientUtil::s_clientInitialized; }

// A later Start with registered product information overwrites all three.
void ZelkClientTestAccess::SetProductAttributes(const std::wstring& appName, const std::wstring& appVersion,
                                                const std::wstring& pidCode)
{
    ZelkClientUtil::s_appName = appName;
    ZelkClientUtil::s_appVersion = appVersion;
    ZelkClientUtil::s_pidCode = pidCode;
}

std::wstring ZelkClientTestAccess::AppName() { return ZelkClientUtil::s_appName; }

std::wstring ZelkClientTestAccess::PidCode() { return ZelkClientUtil::s_pidCode; }

}  // namespace zelk
