/*
 * Fills, extends and empties one action, replacing line feeds in its texts on the way in; the
 * constructor and the Add methods build new strings, while Reset and Fill work in the strings the
 * action already has.
 */
#include "Platform/Win32/Win32.h"

#include "ZelkClientUtil.h"

#include "LibraryInternals.h"

#include <utility>

namespace zelk {

namespace {

// A copy of text, newline-normalised.
std::wstring Normalised(const std::wstring& text)
{
    std::wstring scratch;
    const std::wstring_view normalised = detail::NormaliseNewlines(text, scratch);
    // The view points into scratch only when a line feed was found, so equal pointers mean that
    // scratch holds the result: "a\nb" leaves as "a#b", moved rather than copied again.
    return normalised.data() == scratch.data() ? std::move(scratch) : text;
}

}  // namespace

ZelkClientUtil::Action::Action() : code(0) {}

ZelkClientUtil::Action::Action(uint64_t code_, const std::wstring& name_, const std::wstring& group_,
                               const std::map<std::wstring, std::wstring>& customData_,
                               const std::map<std::wstring, kelvo::Any>& extensibleData_)
    : code(code_),
      name(Normalised(name_)),
      group(Normalised(group_)),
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
    // Copied into the storage the action already has, which after a Reset needs no allocation.
    std::wstring scratch;
    code = code_;
    name.assign(detail::NormaliseNewlines(name_, scratch));
    // The name must be copied out before this line, since its view may point into the scratch that
    // is overwritten here.
    group.assign(detail::NormaliseNewlines(group_, scratch));
}

void ZelkClientUtil::Action::AddCustomData(const std::wstring& key, const std::wstring& value)
{
    // "a\nb" and "a#b" are the same key here, so the later value replaces the earlier.
    customData[Normalised(key)] = Normalised(value);
}

void ZelkClientUtil::Action::AddExtensibleData(const std::wstring& key, const kelvo::Any& value)
{
    extensibleData[Normalised(key)] = value;
}

bool ZelkClientUtil::Action::IsEmpty() const { return code == 0 && name.empty() && group.empty(); }

}  // namespace zelk
