#include "Platform/Win32/Win32.h"

#include "Listening.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <typeindex>
#include <utility>
#include <vector>

#if __has_include(<cxxabi.h>)
#  include <cxxabi.h>
#  define ZELK_HAS_CXXABI 1
#endif

namespace zelk {
namespace detail {
namespace {

using Record = ZelkClientUtil::Record;

// A record and the texts its views point into, which the kept copy owns.
struct KeptRecord {
    Record record{};
    std::wstring text;
    std::wstring actionName;
    std::wstring key;
    std::wstring serverCall;
    std::wstring description;
    std::string typeName;
};

// Process-wide like the rest of the facade's state, and called from its one thread. Built
// without allocating, so loading the library allocates nothing for them.
ZelkClientUtil::Listener s_listener;
std::vector<KeptRecord> s_kept;
int s_depth = 0;
ZelkClientUtil::Call s_call = ZelkClientUtil::Call::Start;
bool s_lastCallDone = true;
// Process-wide, not per thread, as the facade's calls are: and a thread-local variable of a
// library loaded late is allocated at its first use on each thread, where a failed allocation
// ends the process.
bool s_insideListener = false;

// Hands every kept record to the listener, in the order told, and forgets them.
void Deliver() noexcept
{
    if (s_kept.empty()) return;
    std::vector<KeptRecord> records;
    records.swap(s_kept);
    s_insideListener = true;
    for (KeptRecord& kept : records) {
        Record& record = kept.record;
        record.text = kept.text;
        record.actionName = kept.actionName;
        record.key = kept.key;
        record.serverCall = kept.serverCall;
        record.description = kept.description;
        record.typeName = kept.typeName;
        try {
            if (s_listener) s_listener(record);
        } catch (...) {
            // The host's listener changes nothing of what the library does.
        }
    }
    s_insideListener = false;
}

// Keeps one record filled by fill (which may throw std::bad_alloc: the record is then dropped).
template <class Fill>
void Tell(ZelkClientUtil::RecordKind kind, Fill&& fill) noexcept
{
    if (!s_listener || s_insideListener) return;
    try {
        KeptRecord kept;
        kept.record.size = sizeof(Record);
        kept.record.kind = kind;
        kept.record.call = s_call;
        kept.record.status = ZelkClientUtil::ClientStatus::Running;
        fill(kept);
        s_kept.push_back(std::move(kept));
    } catch (...) {
        // A record that cannot be built (no memory) is dropped: the call it tells of goes on as
        // if no listener were set.
        return;
    }
    // Told outside any facade call: nothing is left to settle.
    if (s_depth == 0) Deliver();
}

}  // namespace

bool InsideListener() noexcept { return s_insideListener; }

ListenedCall::ListenedCall(ZelkClientUtil::Call call) noexcept
{
    if (s_depth++ > 0) return;
    s_call = call;
    s_lastCallDone = true;
}

ListenedCall::~ListenedCall()
{
    if (--s_depth == 0) Deliver();
}

void TellDiagnostic(std::wstring_view text, unsigned target) noexcept
{
    Tell(ZelkClientUtil::RecordKind::Diagnostic, [&](KeptRecord& kept) {
        kept.text.assign(text);
        kept.record.target = target;
    });
}

void TellNotDone(ZelkClientUtil::NotDoneReason reason, std::wstring_view actionName, std::wstring_view key) noexcept
{
    s_lastCallDone = false;
    Tell(ZelkClientUtil::RecordKind::NotDone, [&](KeptRecord& kept) {
        kept.record.reason = reason;
        if (reason == ZelkClientUtil::NotDoneReason::ClientOff) kept.record.status = ZelkClientUtil::GetClientStatus();
        kept.actionName.assign(actionName);
        kept.key.assign(key);
    });
}

void TellSend(ZelkClientUtil::SendOutcome outcome, std::wstring_view actionName, HRESULT result) noexcept
{
    Tell(ZelkClientUtil::RecordKind::Send, [&](KeptRecord& kept) {
        kept.record.sendOutcome = outcome;
        kept.record.result = static_cast<std::int32_t>(result);
        kept.actionName.assign(actionName);
    });
}

void TellLeftOut(std::wstring_view key, const std::type_info& type) noexcept
{
    Tell(ZelkClientUtil::RecordKind::LeftOut, [&](KeptRecord& kept) {
        kept.key.assign(key);
        kept.typeName = TypeNameOf(type);
    });
}

void TellServerCallFailed(const wchar_t* call, HRESULT result, std::wstring_view description) noexcept
{
    Tell(ZelkClientUtil::RecordKind::ServerCallFailed, [&](KeptRecord& kept) {
        kept.serverCall.assign(call);
        kept.record.result = static_cast<std::int32_t>(result);
        kept.description.assign(description);
    });
}

void MarkNotDone() noexcept { s_lastCallDone = false; }

bool LastCallDone() noexcept { return s_lastCallDone; }

std::string TypeNameOf(const std::type_info& type)
{
    // The names a host writes in its code, whatever the platform's own spelling of them.
    static const std::pair<std::type_index, const char*> s_names[] = {
        {typeid(void), "empty"},
        {typeid(const wchar_t*), "const wchar_t*"},
        {typeid(wchar_t*), "wchar_t*"},
        {typeid(const char*), "const char*"},
        {typeid(char*), "char*"},
        {typeid(wchar_t), "wchar_t"},
        {typeid(char), "char"},
        {typeid(signed char), "signed char"},
        {typeid(unsigned char), "unsigned char"},
        {typeid(char16_t), "char16_t"},
        {typeid(char32_t), "char32_t"},
        {typeid(short), "short"},
        {typeid(unsigned short), "unsigned short"},
        {typeid(unsigned int), "unsigned int"},
        {typeid(long), "long"},
        {typeid(unsigned long), "unsigned long"},
        {typeid(long long), "long long"},
        {typeid(unsigned long long), "unsigned long long"},
        {typeid(float), "float"},
        {typeid(long double), "long double"},
        {typeid(std::nullptr_t), "std::nullptr_t"},
        {typeid(std::wstring_view), "std::wstring_view"},
        {typeid(std::string_view), "std::string_view"},
    };
    for (const auto& [index, name] : s_names) {
        if (index == std::type_index(type)) return name;
    }
#ifdef ZELK_HAS_CXXABI
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    if (status == 0 && demangled) return demangled.get();
    if (status == -1) throw std::bad_alloc();
#endif
    return type.name();
}

}  // namespace detail

void ZelkClientUtil::SetListener(Listener listener)
{
    if (detail::InsideListener()) return;
    detail::s_listener = std::move(listener);
}

}  // namespace zelk
