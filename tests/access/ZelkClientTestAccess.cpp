/*
 * Reaches the private static members of ZelkClientUtil through one tag type per member: ZELK_GRANT
 * ties a tag to a member's address, and Get(tag) returns that address. The public methods then
 * read, write or call through the pointer, so they act on the library's own process-wide state,
 * and what one test changes stays until it is set back.
 */
#include "Platform/Win32/Win32.h"

#include "ZelkClientTestAccess.h"

#include "LibraryInternals.h"

namespace zelk {

namespace {

// The facade declares no friend for tests. An explicit instantiation may name private members
// (access is not checked there), so each Grant below hands one member's address to a free
// function Get(Tag) that the rest of this file calls.
template <class Tag, typename Tag::Type Member>
struct Grant {
    // Defined inside the class, so instantiating Grant is what brings this Get into being; calls
    // find it through their tag argument.
    friend typename Tag::Type Get(Tag) { return Member; }
};

// A tag may be granted once only, as a second use would define the same type and the same Get
// again.
#define ZELK_GRANT(TagName, MemberType, member)               \
    struct TagName {                                          \
        using Type = MemberType;                              \
        friend Type Get(TagName);                             \
    };                                                        \
    template struct Grant<TagName, &ZelkClientUtil::member>

using Action = ZelkClientUtil::Action;
// The members are static, so plain pointers and function pointers hold their addresses; a type
// that does not match the member fails to compile.
ZELK_GRANT(ClientInitializedTag, bool*, s_clientInitialized);
ZELK_GRANT(PendingActionTag, Action*, s_action);
ZELK_GRANT(IgnoredNamesTag, std::vector<std::wstring>*, s_ingoredActionNames);
ZELK_GRANT(AppNameTag, std::wstring*, s_appName);
ZELK_GRANT(AppVersionTag, std::wstring*, s_appVersion);
ZELK_GRANT(PidCodeTag, std::wstring*, s_pidCode);
ZELK_GRANT(LogByZelkClientTag, bool (*)(const Action&), LogByZelkClient);
ZELK_GRANT(BuildPayloadTag, std::wstring (*)(const Action&), BuildPayload);
ZELK_GRANT(ConvertPathSlashTag, std::wstring (*)(const std::wstring&), ConvertPathSlash);

#undef ZELK_GRANT

}  // namespace

void ZelkClientTestAccess::UseTrackingServer(ITrackingServer* server, bool clientInitialized)
{
    detail::TrackingServer() = ComPtr<ITrackingServer>(server);
    *Get(ClientInitializedTag{}) = clientInitialized;
}

bool ZelkClientTestAccess::LogByZelkClient(const ZelkClientUtil::Action& action)
{
    return Get(LogByZelkClientTag{})(action);
}

std::wstring ZelkClientTestAccess::BuildPayload(const ZelkClientUtil::Action& action)
{
    return Get(BuildPayloadTag{})(action);
}

std::wstring ZelkClientTestAccess::ConvertPathSlash(const std::wstring& path)
{
    return Get(ConvertPathSlashTag{})(path);
}

// A reference to the live action, not a copy: writing to it changes what the library sees.
ZelkClientUtil::Action& ZelkClientTestAccess::PendingAction() { return *Get(PendingActionTag{}); }

std::vector<std::wstring>& ZelkClientTestAccess::IgnoredActionNames() { return *Get(IgnoredNamesTag{}); }

bool ZelkClientTestAccess::ClientInitialized() { return *Get(ClientInitializedTag{}); }

void ZelkClientTestAccess::SetProductAttributes(const std::wstring& appName, const std::wstring& appVersion,
                                                const std::wstring& pidCode)
{
    *Get(AppNameTag{}) = appName;
    *Get(AppVersionTag{}) = appVersion;
    *Get(PidCodeTag{}) = pidCode;
}

std::wstring ZelkClientTestAccess::AppName() { return *Get(AppNameTag{}); }

std::wstring ZelkClientTestAccess::PidCode() { return *Get(PidCodeTag{}); }

}  // namespace zelk
