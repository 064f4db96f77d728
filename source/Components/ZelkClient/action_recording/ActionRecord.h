// What the action record does to the texts it keeps, for the logging steps beside it.
// Not exported.
#pragma once

#include "ZelkClientUtil.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace zelk::detail {

// A copy of text with every line feed replaced by the newline replacement "#".
std::wstring NormalizeNewlines(const std::wstring& text);

// The text itself when it holds no line feed (the usual case, which then copies nothing),
// otherwise its normalised copy, kept in scratch.
const std::wstring& Normalised(const std::wstring& text, std::wstring& scratch);

// Action::Fill from texts held elsewhere: copied into the storage the action already has, which
// after a Reset needs no allocation.
void FillAction(ZelkClientUtil::Action& action, uint64_t code, std::wstring_view name, std::wstring_view group);

}  // namespace zelk::detail
