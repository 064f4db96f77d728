#include "Platform/Win32/Win32.h"

#include "ZelkClientUtil.h"

#include "ActionRecord.h"
#include "kelvo/StringUtil.h"

namespace zelk {

namespace {

const std::wstring s_newlineReplacement = L"#";

bool HoldsLineFeed(std::wstring_view text) { return text.find(L'\n') != std::wstring_view::npos; }

// Copied into the storage that target already has, which after a Reset needs no allocation.
void AssignNormalised(std::wstring& target, std::wstring_view text)
{
    target.assign(text);
    if (HoldsLineFeed(target)) kelvo::StringUtil::ReplaceAll(target, L"\n", s_newlineReplacement);
}

}  // namespace

namespace detail {

std::wstring NormalizeNewlines(const std::wstring& text)
{
    std::wstring copy = text;
    kelvo::StringUtil::ReplaceAll(copy, L"\n", s_newlineReplacement);
    return copy;
}

const std::wstring& Normalised(const std::wstring& text, std::wstring& scratch)
{
    if (!HoldsLineFeed(text)) return text;
    scratch = NormalizeNewlines(text);
    return scratch;
}

void FillAction(ZelkClientUtil::Action& action, uint64_t code, std::wstring_view name, std::wstring_view group)
{
    action.code = code;
    AssignNormalised(action.name, name);
    AssignNormalised(action.group, group);
}

}  // namespace detail

using detail::NormalizeNewlines;

ZelkClientUtil::Action::Action() : code(0) {}

ZelkClientUtil::Action::Action(uint64_t code_, const std::wstring& name_, const std::wstring& group_,
                               const std::map<std::wstring, std::wstring>& customData_,
                               const std::map<std::wstring, kelvo::Any>& extensibleData_)
    : code(code_),
      name(NormalizeNewlines(name_)),
      group(NormalizeNewlines(group_)),
      customData(customData_),
      extensibleData(extensibleData_)
{
}

void ZelkClientUtil::Action::Reset()
{
    code = 0;
    name.clear();
    group.clear();
    customData.clear();
    extensibleData.clear();
}

void ZelkClientUtil::Action::Fill(uint64_t code_, const std::wstring& name_, const std::wstring& group_)
{
    detail::FillAction(*this, code_, name_, group_);
}

void ZelkClientUtil::Action::AddCustomData(const std::wstring& key, const std::wstring& value)
{
    customData[NormalizeNewlines(key)] = NormalizeNewlines(value);
}

void ZelkClientUtil::Action::AddExtensibleData(const std::wstring& key, const kelvo::Any& value)
{
    extensibleData[NormalizeNewlines(key)] = value;
}

bool ZelkClientUtil::Action::IsEmpty() const { return code == 0 && name.empty() && group.empty(); }

}  // namespace zelk
