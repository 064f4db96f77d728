#include "Platform/Win32/Win32.h"

#include "ZelkClientUtil.h"

#include "ActionRecord.h"
#include "LibraryInternals.h"
#include "action_table/ActionTable.h"
#include "action_table/TableDiagnostics.h"

#include <optional>
#include <string_view>
#include <utility>

namespace zelk {

namespace {

// An action the table knows: its code and the name and group it is recorded under, as views of
// the caller's texts or of the table's.
struct ResolvedAction {
    uint64_t code;
    std::wstring_view name;
    std::wstring_view group;
};

// Looks a newline-normalised name and group up in "items", or, with remap, the name in
// "remap_items"; on a miss, writes the diagnostic that tells which entry to add.
std::optional<ResolvedAction> ResolveAction(const std::wstring& name, const std::wstring& group, bool remap)
{
    const ActionTable* table = ActionTable::GetInstance();
    ResolvedAction resolved{0, name, group};
    if (!remap) {
        if (table->LookupFnCode(name, group, resolved.code)) return resolved;
        WriteDiagnostic(LookupMissDiagnostic(name, group));
        return std::nullopt;
    }
    if (table->LookupRemapItem(name, resolved.code, resolved.name, resolved.group)) return resolved;
    WriteDiagnostic(RemapMissDiagnostic(name));
    return std::nullopt;
}

}  // namespace

bool ZelkClientUtil::LogAction(const std::wstring& name, const std::wstring& group, bool remap)
{
    if (!detail::TrackingServer() || !s_clientInitialized) return false;

    // One behind: the action logged last goes out now, with whatever data was attached to it.
    (void)LogByZelkClient(s_action);
    s_action.Reset();

    if (remap) {
        detail::FillAction(s_action, 0, name, group);
        const std::optional<ResolvedAction> resolved = ResolveAction(s_action.name, s_action.group, true);
        if (!resolved) {
            s_action.Reset();
            return false;
        }
        detail::FillAction(s_action, resolved->code, resolved->name, resolved->group);
        return true;
    }

    // The texts are copied once, straight into the pending action, and scanned once there: the
    // scan finds a line feed to replace and gives the lookup its hashes.
    s_action.name.assign(name);
    s_action.group.assign(group);
    detail::TextScan nameScan = detail::ScanText(s_action.name);
    detail::TextScan groupScan = detail::ScanText(s_action.group);
    if (nameScan.lineFeed || groupScan.lineFeed) {
        detail::FillAction(s_action, 0, name, group);
        nameScan = detail::ScanText(s_action.name);
        groupScan = detail::ScanText(s_action.group);
    }
    uint64_t code = 0;
    if (!ActionTable::GetInstance()->LookupFnCode(s_action.name, nameScan, s_action.group, groupScan, code)) {
        WriteDiagnostic(LookupMissDiagnostic(s_action.name, s_action.group));
        s_action.Reset();
        return false;
    }
    s_action.code = code;
    return true;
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
    std::wstring nameScratch;
    std::wstring groupScratch;
    const std::optional<ResolvedAction> resolved = ResolveAction(
        detail::Normalised(name, nameScratch), detail::Normalised(group, groupScratch), remap);
    if (!resolved) return;
    // The host passed its extensible data to have them sent, on the remap path as on the other.
    const Action inserted(resolved->code, std::wstring(resolved->name), std::wstring(resolved->group), customData,
                          extensibleData);
    (void)LogByZelkClient(inserted);
}

}  // namespace zelk
