#include "PlatformSettings.h"

#include "Suggestion.h"

#include "StandIns/KelvoDevService/KelvoStandIn.h"
#include "kelvo/BehaviorConfig.h"
#include "kelvo/StringUtil.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

namespace zelk::host {

namespace {

using kelvo::StringUtil;

// Why the platform library could not write its logs into folder; null when it can. A folder
// that is not there yet is made, as the platform library would make it; one that is there is
// asked to take a file (made and removed at once), since only writing tells.
const char* LogFolderProblem(const std::string& folder)
{
    const std::filesystem::path path = std::filesystem::u8path(folder);
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (std::filesystem::exists(status)) {
        if (!std::filesystem::is_directory(status)) return "is not a folder";
        const std::filesystem::path probe = path / ".zelk-host-write-check";
        const bool written = static_cast<bool>(std::ofstream(probe, std::ios::binary));
        std::filesystem::remove(probe, error);
        return written ? nullptr : "cannot be written";
    }
    if (std::filesystem::create_directories(path, error) || std::filesystem::is_directory(path, error)) return nullptr;
    return "cannot be made";
}

// A switch name or product type with a typo would quietly change nothing: say so, and what was
// probably meant.
void WarnOfUnknownSettings(const std::string& productType, const std::vector<std::string>& debugSwitches)
{
    std::vector<std::string> switches;
    for (const auto& mode : kelvo::standin::RegisteredDebugModes()) switches.push_back(StringUtil::ToString(mode.name));
    for (const std::string& name : debugSwitches) {
        if (std::find(switches.begin(), switches.end(), name) != switches.end()) continue;
        std::cerr << "zelk-host: warning: --debug-switch \"" << name << "\" is not a switch the platform registers"
                  << Suggestion(name, switches) << "\n";
    }
    const std::vector<std::string> productTypes = {StringUtil::ToString(kelvo::ProductTypeRecordValues::FamilyEditor)};
    if (!productType.empty() && std::find(productTypes.begin(), productTypes.end(), productType) == productTypes.end()) {
        std::cerr << "zelk-host: warning: --product-type \"" << productType << "\" is not a product type the platform knows"
                  << Suggestion(productType, productTypes) << "\n";
    }
}

}  // namespace

void ApplyPlatformSettings(const Settings& settings)
{
    if (!settings.logDir.empty()) {
        // Its log lines are shown all the same, only not kept.
        if (const char* problem = LogFolderProblem(settings.logDir)) {
            std::cerr << "zelk-host: warning: --log-dir " << settings.logDir << " " << problem
                      << ": the platform library's logs are not written\n";
        }
    }
    WarnOfUnknownSettings(settings.productType, settings.debugSwitches);
    if (!settings.productType.empty()) {
        kelvo::standin::SetConfigRecord(kelvo::BehaviorConfigRecordNames::ProductType,
                                        StringUtil::ToWString(settings.productType));
    }
    for (const std::string& name : settings.debugSwitches) kelvo::standin::SetDebugSwitch(StringUtil::ToWString(name), true);
    if (!settings.logDir.empty()) kelvo::standin::SetLogFolder(StringUtil::ToWString(settings.logDir));
}

}  // namespace zelk::host
