// How the library's calls tell the host's listener what they did. Each public facade call that
// can tell something opens a ListenedCall; what is told meanwhile is kept and handed to the
// listener, in order, when the outermost one ends: once the library's state is settled, and never
// in the middle of a call of the tracking server. Without a listener nothing is kept or copied.
// Not exported.
#pragma once

#include "Platform/Win32/Win32.h"

#include "ZelkClientUtil.h"

#include <string>
#include <string_view>
#include <typeinfo>

namespace zelk::detail {

// While the listener runs: every facade call but the getters and the queries does nothing then.
bool InsideListener() noexcept;

// A facade call, for its lifetime. Records told meanwhile name it.
class ListenedCall {
public:
    explicit ListenedCall(ZelkClientUtil::Call call) noexcept;
    ~ListenedCall();
    ListenedCall(const ListenedCall&) = delete;
    ListenedCall& operator=(const ListenedCall&) = delete;
};

// Each of these keeps one record for the listener, when there is one; a record that cannot be
// built (no memory) is dropped. None of them throws.
void TellDiagnostic(std::wstring_view text, unsigned target) noexcept;
// Also marks the current call as not done.
void TellNotDone(ZelkClientUtil::NotDoneReason reason, std::wstring_view actionName = {},
                 std::wstring_view key = {}) noexcept;
void TellSend(ZelkClientUtil::SendOutcome outcome, std::wstring_view actionName, HRESULT result = S_OK) noexcept;
void TellLeftOut(std::wstring_view key, const std::type_info& type) noexcept;
void TellServerCallFailed(const wchar_t* call, HRESULT result, std::wstring_view description) noexcept;

// The current call did not do what was asked, and a record of another kind says why.
void MarkNotDone() noexcept;
// Whether the last facade call that opened a ListenedCall did what was asked.
bool LastCallDone() noexcept;

// The name of a held value's type as a listener is told it: the same on every platform for the
// built-in types and their pointers, else the compiler's demangled name. May throw std::bad_alloc.
std::string TypeNameOf(const std::type_info& type);

}  // namespace zelk::detail
