#include "Platform/Win32/Win32.h"

#include "ZelkClientUtil.h"

#include "ZelkClientState.h"

namespace zelk {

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

namespace {

// Copied into the storage that target already has, which after a Reset needs no allocation.
void AssignNormalised(std::wstring& target, const std::wstring& text)
{
    if (text.find(L'\n') == std::wstring::npos) {
        target.assign(text);
    } else {
        target = NormalizeNewlines(text);
    }
}

}  // namespace

void ZelkClientUtil::Action::Fill(uint64_t code_, const std::wstring& name_, const std::wstring& group_)
{
    code = code_;
    AssignNormalised(name, name_);
    AssignNormalised(group, group_);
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
