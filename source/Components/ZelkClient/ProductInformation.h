// Product information held as values, for a host that has them at hand: fill the members and
// register it (ZelkClientUtil::RegisterProductInfo(&info)). The client only borrows it: it must
// outlive the registration. A host whose answers change while it runs implements
// kelvo::IProductBasicInformation itself instead.
#pragma once

#include "kelvo/IProductBasicInformation.h"

#include <string>
#include <vector>

namespace zelk {

class ProductInformation : public kelvo::IProductBasicInformation {
public:
    ProductInformation() = default;
    ProductInformation(const ProductInformation&) = default;
    ProductInformation& operator=(const ProductInformation&) = default;
    // One that a host owns through a pointer to this class goes whole, a derived one included.
    virtual ~ProductInformation() = default;

    bool trackingDisabled = false;
    bool trialVersion = false;
    std::vector<std::wstring> extraLogFiles;
    std::wstring applicationName;
    std::wstring applicationVersion;
    std::wstring pidCode;
    std::wstring actionTableFileName = L"ZelkActionTable.json";

    bool IsTrackingDisabled() const override { return trackingDisabled; }
    bool IsTrialVersion() const override { return trialVersion; }
    std::vector<std::wstring> GetExtraLogFiles() const override { return extraLogFiles; }
    std::wstring GetApplicationName() const override { return applicationName; }
    std::wstring GetApplicationVersion() const override { return applicationVersion; }
    std::wstring GetPidCode() const override { return pidCode; }
    std::wstring GetActionTableFileName() const override { return actionTableFileName; }
};

}  // namespace zelk
