// A product information object that the test fills, counting the calls the library makes.
#pragma once

#include "ProductInformation.h"

#include <string>
#include <vector>

namespace zelk::test {

class FakeProductInfo : public ProductInformation {
public:
    FakeProductInfo()
    {
        applicationName = L"Designer";
        applicationVersion = L"5.2";
        pidCode = L"P-77";
    }

    // Mutable because the overrides that count are const. Only these two queries are counted; the
    // other getters leave no trace.
    mutable int trackingDisabledQueries = 0;
    mutable int extraLogFilesQueries = 0;

    bool IsTrackingDisabled() const override
    {
        ++trackingDisabledQueries;
        return ProductInformation::IsTrackingDisabled();
    }
    std::vector<std::wstring> GetExtraLogFiles() const override
    {
        ++extraLogFilesQueries;
        return ProductInformation::GetExtraLogFiles();
    }
};

}  // namespace zelk::test
