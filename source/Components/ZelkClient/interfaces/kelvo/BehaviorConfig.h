// The platform's behaviour configuration: named records with text values.
#pragma once

#include "KelvoApi.h"

#include <string>

namespace kelvo {

namespace BehaviorConfigRecordNames {
inline constexpr const wchar_t ProductType[] = L"ProductType";
}

namespace ProductTypeRecordValues {
inline constexpr const wchar_t FamilyEditor[] = L"FamilyEditor";
}

class KELVO_API IBehaviorConfig {
public:
    // The record's value; empty when the record is not set.
    static std::wstring GetConfigRecordValueAsString(const std::wstring& recordName);
};

}  // namespace kelvo
