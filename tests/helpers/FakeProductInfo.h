// A product information object that the test fills, counting the calls the library makes.
#pragma once

#include "kelvo/IProductBasicInformation.h"

#include <string>
#include <vector>

namespace zelk::test {

// The overrides read the public fields at the time of the call, so a test can change a field
// between two calls and the next call returns the new value.
class FakeProductInfo : public kelvo::IProductBasicInformation {
public:
    bool trackingDisabled = false;
    std::vector<std::wstring> extraLogFiles;
    std::wstring applicationName = L"Designer";
    std::wstring applicationVersion = L"5.2";
    std::wstring pidCode = L"P-77";
    std::wstring actionTableFileName = L"ZelkActionTable.json";

    // Mutable because the overrides that count are const. Only these two queries are counted; the
    // other getters leave no trace.
    mutable int trackingDisabledQueries = 0;
    mutable int extraLogFilesQueries = 0;

    bool IsTrackingDisabled() const override
    {
        ++trackingDisabledQueries;
        return trackingDisabled;
    }
    // Fixed: no field changes this answer.
    bool IsTrialVersion() const override { return false; }
    std::vector<std::wstring> GetExtraLogFiles() const override
    {
        ++extraLogFilesQueries;
        return extraLogFiles;
    }
    std::wstring GetApplicationName() const override { return applicationName; }
    std::wstring GetApplicationVersion() const override { return applicationVersion; }
    std::wstring GetPidCode() const override { return pidCode; }
    std::wstring GetActionTableFileName() const override { return actionTableFileName; }
};

}  // namespace zelk::test
