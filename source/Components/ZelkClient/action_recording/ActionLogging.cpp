#include "Platform/Win32/Win32.h"

#include "ZelkClientUtil.h"

#include "ZelkClientState.h"
#include "action_table/ActionTable.h"
#include "kelvo/LogManager.h"

#include <sstream>
#include <utility>

namespace zelk {

namespace {

// Tells the product's developers who to ask; the two addresses are build settings.
void AppendContact(std::wostringstream& text)
{
    text << L"Anything not clear please contact " << ZELK_WIDE(ZELK_MAINTAINER_CONTACT_1_TEXT) << L" or "
         << ZELK_WIDE(ZELK_MAINTAINER_CONTACT_2_TEXT) << L".";
}

std::wstring LookupMissDiagnostic(const std::wstring& name, const std::wstring& group)
{
    std::wostringstream text;
    text << L"When log by ZelkClient, we didn't find fnCode of {name:\"" << name << L"\", group: \"" << group
         << L"\"}." << L'\n'
         << L"Please add one item in data\\ZelkActionTable.json.";
    AppendContact(text);
    text << L'\n';
    return text.str();
}

std::wstring RemapMissDiagnostic(const std::wstring& internalName)
{
    std::wostringstream text;
    text << L"When log by ZelkClient, we tried to replace \"" << internalName
         << L"\" but not find candidate item in lookup table." << L'\n'
         << L"Please add one remap_item in data\\ZelkActionTable.json.";
    AppendContact(text);
    text << L'\n';
    return text.str();
}

// A table miss goes to the debugger output, then to the host's log.
void WriteDiagnostic(const std::wstring& text)
{
    OutputDebugStringW(text.c_str());
    const detail::PlatformLogCall inside;
    kelvo::LogManager::CreateOrGetForWrite(std::wstring(), std::wstring(), false)
        ->WriteLine(kelvo::EnLogTypeTracking, text, false);
}

}  // namespace

bool ZelkClientUtil::LogAction(const std::wstring& name, const std::wstring& group, bool remap)
{
    const std::wstring normalisedName = detail::NormalizeNewlines(name);
    const std::wstring normalisedGroup = detail::NormalizeNewlines(group);
    if (!detail::TrackingServer() || !s_clientInitialized) return false;

    // One behind: the action logged last goes out now, with whatever data was attached to it.
    (void)LogByZelkClient(s_action);
    s_action.Reset();

    const ActionTable* table = ActionTable::GetInstance();
    uint64_t code = 0;
    if (!remap) {
        if (table->LookupFnCode(normalisedName, normalisedGroup, code)) {
            s_action.Fill(code, normalisedName, normalisedGroup);
            return true;
        }
        WriteDiagnostic(LookupMissDiagnostic(normalisedName, normalisedGroup));
        return false;
    }
    std::wstring remappedName;
    std::wstring remappedGroup;
    if (table->LookupRemapItem(normalisedName, code, remappedName, remappedGroup)) {
        s_action.Fill(code, remappedName, remappedGroup);
        return true;
    }
    WriteDiagnostic(RemapMissDiagnostic(normalisedName));
    return false;
}

void ZelkClientUtil::RegisterShouldBeIngoredAction(const std::wstring& name)
{
    s_ingoredActionNames.push_back(detail::NormalizeNewlines(name));
}

void ZelkClientUtil::LogCustomData(const std::wstring& key, const std::wstring& value, std::function<bool()> predicate)
{
    // The predicate lives only for this call, also when it throws.
    const std::function<bool()> holds = std::move(predicate);
    predicate = nullptr;
    if (!detail::TrackingServer() || !s_clientInitialized) return;
    if (holds && !holds()) return;
    s_action.AddCustomData(key, value);
}

void ZelkClientUtil::LogExtensibleData(const std::wstring& key, const kelvo::Any& value,
                                       std::function<bool()> predicate)
{
    const std::function<bool()> holds = std::move(predicate);
    predicate = nullptr;
    if (!detail::TrackingServer() || !s_clientInitialized) return;
    if (holds && !holds()) return;
    s_action.AddExtensibleData(key, value);
}

void ZelkClientUtil::InsertAnotherActionAndLog(const std::wstring& name, const std::wstring& group, bool remap,
                                               const std::map<std::wstring, std::wstring>& customData,
                                               const std::map<std::wstring, kelvo::Any>& extensibleData)
{
    if (!detail::TrackingServer() || !s_clientInitialized) return;
    const std::wstring normalisedName = detail::NormalizeNewlines(name);
    const std::wstring normalisedGroup = detail::NormalizeNewlines(group);

    const ActionTable* table = ActionTable::GetInstance();
    uint64_t code = 0;
    if (remap) {
        std::wstring remappedName;
        std::wstring remappedGroup;
        if (!table->LookupRemapItem(normalisedName, code, remappedName, remappedGroup)) {
            WriteDiagnostic(RemapMissDiagnostic(normalisedName));
            return;
        }
        const Action inserted(code, remappedName, remappedGroup, customData, extensibleData);
        (void)LogByZelkClient(inserted);
        return;
    }
    if (!table->LookupFnCode(normalisedName, normalisedGroup, code)) {
        WriteDiagnostic(LookupMissDiagnostic(normalisedName, normalisedGroup));
        return;
    }
    // The host passed its extensible data to have them sent, on this path as on the remap one.
    const Action inserted(code, normalisedName, normalisedGroup, customData, extensibleData);
    (void)LogByZelkClient(inserted);
}

}  // namespace zelk
