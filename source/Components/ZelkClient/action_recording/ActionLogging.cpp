#include "Platform/Win32/Win32.h"

#include "ZelkClientUtil.h"

#include "ZelkClientState.h"
#include "action_table/ActionTable.h"
#include "action_table/TableDiagnostics.h"

#include <utility>

namespace zelk {

namespace {

// The text itself when it holds no line feed (the usual case, which then copies nothing),
// otherwise its normalised copy, kept in scratch.
const std::wstring& Normalised(const std::wstring& text, std::wstring& scratch)
{
    if (text.find(L'\n') == std::wstring::npos) return text;
    scratch = detail::NormalizeNewlines(text);
    return scratch;
}

}  // namespace

bool ZelkClientUtil::LogAction(const std::wstring& name, const std::wstring& group, bool remap)
{
    std::wstring nameScratch;
    std::wstring groupScratch;
    const std::wstring& normalisedName = Normalised(name, nameScratch);
    const std::wstring& normalisedGroup = Normalised(group, groupScratch);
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
