#include "Platform/Win32/Win32.h"

#include "ZelkClientUtil.h"

#include "LibraryInternals.h"
#include "action_table/ActionTable.h"
#include "action_table/TableDiagnostics.h"
#include "diagnostics/Diagnostic.h"
#include "listener/Listening.h"

#include <string>
#include <utility>

namespace zelk {

namespace {

using NotDone = ZelkClientUtil::NotDoneReason;

// Whether the client runs; when not, the call is told not done.
bool Running(const std::wstring& actionName = std::wstring(), const std::wstring& key = std::wstring())
{
    if (detail::TrackingServer() && ZelkClientUtil::GetClientStatus() == ZelkClientUtil::ClientStatus::Running)
        return true;
    detail::TellNotDone(NotDone::ClientOff, actionName, key);
    return false;
}

// Looks key up in the table; on a miss, writes the diagnostic that tells which entry to add.
bool Resolve(const ActionTable::Key& key, bool remap, ActionTable::Found& found)
{
    if (ActionTable::GetInstance()->Lookup(key, found)) return true;
    const std::wstring name(key.Name());
    WriteDiagnostic(remap ? RemapMissDiagnostic(name) : LookupMissDiagnostic(name, std::wstring(key.Group())));
    detail::TellNotDone(NotDone::NotInTable, name);
    return false;
}

// Empties the pending action when the scope ends without Keep: only a whole hit leaves one, also
// when a copy throws std::bad_alloc on the way.
class PendingOnlyOnHit {
public:
    explicit PendingOnlyOnHit(ZelkClientUtil::Action& action) : m_action(action) {}
    ~PendingOnlyOnHit()
    {
        if (!m_kept) m_action.Reset();
    }
    void Keep() { m_kept = true; }
    PendingOnlyOnHit(const PendingOnlyOnHit&) = delete;
    PendingOnlyOnHit& operator=(const PendingOnlyOnHit&) = delete;

private:
    ZelkClientUtil::Action& m_action;
    bool m_kept = false;
};

}  // namespace

bool ZelkClientUtil::LogAction(const std::wstring& name, const std::wstring& group, bool remap)
{
    if (detail::InsideListener()) return false;
    const detail::ListenedCall listened(Call::LogAction);
    if (!Running(name)) return false;

    // One behind: the action logged last goes out now, with whatever data was attached to it.
    (void)LogByZelkClient(s_action);
    s_action.Reset();

    const ActionTable::Key key(name, group, remap);
    ActionTable::Found found;
    if (!Resolve(key, remap, found)) return false;
    // Copied into the storage the pending action already has, which after a Reset needs no
    // allocation; a copy that throws std::bad_alloc all the same leaves nothing pending.
    PendingOnlyOnHit pending(s_action);
    s_action.code = found.code;
    s_action.name.assign(found.name);
    s_action.group.assign(found.group);
    pending.Keep();
    return true;
}

void ZelkClientUtil::RegisterShouldBeIngoredAction(const std::wstring& name)
{
    if (detail::InsideListener()) return;
    std::wstring scratch;
    s_ingoredActionNames.emplace_back(detail::NormaliseNewlines(name, scratch));
}

void ZelkClientUtil::LogCustomData(const std::wstring& key, const std::wstring& value, std::function<bool()> predicate)
{
    // The predicate lives only for this call, also when it throws.
    const std::function<bool()> holds = std::move(predicate);
    predicate = nullptr;
    if (detail::InsideListener()) return;
    const detail::ListenedCall listened(Call::LogCustomData);
    if (!Running(std::wstring(), key)) return;
    if (holds && !holds()) return detail::TellNotDone(NotDone::PredicateFalse, {}, key);
    s_action.AddCustomData(key, value);
    if (s_action.IsEmpty()) detail::TellNotDone(NotDone::NoActionPending, {}, key);
}

void ZelkClientUtil::LogExtensibleData(const std::wstring& key, const kelvo::Any& value,
                                       std::function<bool()> predicate)
{
    const std::function<bool()> holds = std::move(predicate);
    predicate = nullptr;
    if (detail::InsideListener()) return;
    const detail::ListenedCall listened(Call::LogExtensibleData);
    if (!Running(std::wstring(), key)) return;
    if (holds && !holds()) return detail::TellNotDone(NotDone::PredicateFalse, {}, key);
    s_action.AddExtensibleData(key, value);
    if (s_action.IsEmpty()) detail::TellNotDone(NotDone::NoActionPending, {}, key);
}

void ZelkClientUtil::InsertAnotherActionAndLog(const std::wstring& name, const std::wstring& group, bool remap,
                                               const std::map<std::wstring, std::wstring>& customData,
                                               const std::map<std::wstring, kelvo::Any>& extensibleData)
{
    if (detail::InsideListener()) return;
    const detail::ListenedCall listened(Call::InsertAnotherActionAndLog);
    if (!Running(name)) return;
    const ActionTable::Key key(name, group, remap);
    ActionTable::Found found;
    if (!Resolve(key, remap, found)) return;
    // The host passed its extensible data to have them sent, on the remap path as on the other.
    const Action inserted(found.code, std::wstring(found.name), std::wstring(found.group), customData, extensibleData);
    // Skipped (an ignored name) or refused by the server: the send's record says which.
    if (!LogByZelkClient(inserted) || GetServerFailure()) detail::MarkNotDone();
}

}  // namespace zelk
