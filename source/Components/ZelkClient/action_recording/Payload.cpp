#include "Platform/Win32/Win32.h"

#include "ZelkClientUtil.h"

#include "LibraryInternals.h"
#include "listener/Listening.h"
#include "kelvo/StringUtil.h"

#include <json/json.h>

#include <algorithm>
#include <new>
#include <utility>

namespace zelk {
namespace {

using kelvo::StringUtil;

// An 8-bit text as a JSON string. JsonCpp's writer swallows the byte after a bad lead byte (a
// quote or a backslash among them), so text that is not UTF-8 goes through its wide form first,
// where each invalid sequence becomes U+FFFD, as bad units of the wide texts already do.
Json::Value Utf8Value(const std::string& text)
{
    if (detail::IsUtf8(text)) return Json::Value(text);
    return Json::Value(StringUtil::ToString(StringUtil::ToWString(text)));
}

// The JSON value of an extensible entry, tried type by type in this order; false when the entry
// holds no value or one of another type, which then gives no member.
bool ToJsonValue(const kelvo::Any& value, Json::Value& out)
{
    if (value.IsType<int>()) {
        out = Json::Value(value.Cast<int>());
    } else if (value.IsType<double>()) {
        out = Json::Value(value.Cast<double>());
    } else if (value.IsType<bool>()) {
        out = Json::Value(value.Cast<bool>());
    } else if (value.IsType<std::wstring>()) {
        out = Json::Value(StringUtil::ToString(value.Cast<std::wstring>()));
    } else if (value.IsType<std::string>()) {
        out = Utf8Value(value.Cast<std::string>());
    } else {
        return false;
    }
    return true;
}

std::string WriteOneLine(const Json::Value& root)
{
    // FastWriter is marked deprecated in newer JsonCpp; it is the writer whose one-line output
    // the tracking server's events have always had.
#if defined(__GNUC__)
#  pragma GCC diagnostic push
#  pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif
    Json::FastWriter writer;
    writer.omitEndingLineFeed();
    return writer.write(root);
#if defined(__GNUC__)
#  pragma GCC diagnostic pop
#endif
}

}  // namespace

std::wstring ZelkClientUtil::BuildPayload(const Action& action)
{
    // The attributes are read in place, not through their copying getters; every value is
    // moved into the document. The fixed member names are literals, which the document keeps
    // without a copy of its own.
    using Key = Json::StaticString;
    Json::Value root;
    root[Key("pcode")] = StringUtil::ToString(s_pidCode);
    root[Key("fncode")] = Json::Value(static_cast<Json::UInt64>(action.code));
    root[Key("fnname")] = StringUtil::ToString(action.name);
    root[Key("fngroup")] = StringUtil::ToString(action.group);
    root[Key("appname")] = StringUtil::ToString(s_appName);
    root[Key("ver")] = StringUtil::ToString(s_appVersion);
    root[Key("gid")] = Utf8Value(s_globalId);
    if (!s_deviceId.empty()) root[Key("dognum")] = StringUtil::ToString(s_deviceId);
    root[Key("account")] = StringUtil::ToString(s_userId);
    root[Key("projectid")] = StringUtil::ToString(s_projectId);
    root[Key("prjname")] = StringUtil::ToString(s_projectName);

    for (const auto& [key, value] : action.extensibleData) {
        Json::Value member;
        if (ToJsonValue(value, member)) {
            root[StringUtil::ToString(key)] = std::move(member);
        } else {
            detail::TellLeftOut(key, value.GetType());
        }
    }

    Json::Value query;
    for (const auto& [key, value] : action.customData) query[StringUtil::ToString(key)] = StringUtil::ToString(value);
    root[Key("query")] = std::move(query);

    return StringUtil::ToWString(WriteOneLine(root));
}

bool ZelkClientUtil::LogByZelkClient(const Action& action)
{
    if (action.IsEmpty()) {
        detail::TellSend(SendOutcome::NothingPending, action.name);
        return false;
    }
    const bool ignored =
        std::any_of(s_ingoredActionNames.begin(), s_ingoredActionNames.end(),
                    [&](const std::wstring& ignoredName) { return ignoredName == action.name; });
    if (ignored && action.customData.empty()) {
        detail::TellSend(SendOutcome::IgnoredWithoutCustomData, action.name);
        return false;
    }

    const std::wstring payload = BuildPayload(action);
    UniqueBstr name = UniqueBstr::FromWide(action.name);
    // The payload is JSON, whose writer escapes every control character: it holds no NUL, and
    // its length is known.
    UniqueBstr text = UniqueBstr::FromWholeText(payload);
    // Without both texts there is no event to hand over: memory ran out, and saying so is the
    // exhaustion's own exception (dropping the event unsaid would lose it unseen).
    if (!name || !text) throw std::bad_alloc();
    // The server's result changes nothing here: events are neither retried nor queued.
    const HRESULT result = detail::TrackingServer()->LogEvent(name.Get(), text.Get());
    detail::NoteServerResult(L"LogEvent", result);
    detail::TellSend(FAILED(result) ? SendOutcome::ServerCallFailed : SendOutcome::Sent, action.name, result);
    return true;
}

}  // namespace zelk
