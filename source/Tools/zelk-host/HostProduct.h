// The product information of a RegisterProductInfo line; a missing field is the empty value.
#pragma once

#include "kelvo/IProductBasicInformation.h"

#include <string>
#include <vector>

namespace zelk::host {

class HostProduct final : public kelvo::IProductBasicInformation {
public:
    bool trackingDisabled = false;
    std::vector<std::wstring> extraLogFiles;
    std::wstring applicationName;
    std::wstring applicationVersion;
    std::wstring pidCode;
    std::wstring actionTableFileName;

    bool IsTrackingDisabled() const override { return trackingDisabled; }
    bool IsTrialVersion() const override { return false; }
    std::vector<std::wstring> GetExtraLogFiles() const override { return extraLogFiles; }
    std::wstring GetApplicationName() const override { return applicationName; }
    std::wstring GetApplicationVersion() const override { return applicationVersion; }
    std::wstring GetPidCode() const override { return pidCode; }
    std::wstring GetActionTableFileName() const override { return actionTableFileName; }
};

}  // namespace zelk::host
