#include "Platform/Win32/Win32.h"

#include "FuzzSupport.h"

#include "AnsiCodePage.h"
#include "StrictJson.h"

#include "StandIns/KelvoDevService/KelvoStandIn.h"
#include "TrackingServerStandIn.h"
#include "ProductInformation.h"
#include "ZelkClientUtil.h"
#include "kelvo/StringUtil.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include <utf8.h>

namespace zelk::fuzz {

void Fail(const std::string& what)
{
    std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

bool IsValidUtf8(const std::string& text) { return utf8::is_valid(text.begin(), text.end()); }

bool ParseStrictJson(const std::string& text, Json::Value& root)
{
    // The grammar check refuses what JsonCpp's reader takes in any mode (raw control characters
    // in strings, invalid UTF-8); JsonCpp's strict reader then gives the value.
    if (!test::StrictJsonError(text).empty()) return false;
    Json::CharReaderBuilder builder;
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    // strictMode turns this setting on, but the JSON grammar allows an object to repeat a name, so
    // {"a":1,"a":2} has to pass here.
    builder.settings_["rejectDupKeys"] = false;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    // JsonCpp can throw instead of returning false, for instance when values nest deeper than its
    // stack limit; both count as a refusal.
    try {
        return reader->parse(text.data(), text.data() + text.size(), &root, &errors);
    } catch (const std::exception&) {
        return false;
    }
}

const std::string& ScratchFolder()
{
    static const std::string folder = [] {
        std::error_code error;
        auto path = std::filesystem::temp_directory_path(error) /
                    ("zelk-fuzz-" + std::to_string(static_cast<unsigned long>(GetCurrentProcessId())));
        std::filesystem::create_directories(path, error);
        return path.u8string();
    }();
    return folder;
}

void StartClient(const std::string& tableJson, const std::vector<std::wstring>* extraLogFiles)
{
    static ProductInformation* product = nullptr;
    if (!product) {
        // The registration lives as long as the process, in an apartment of its own.
        static ScopedComInit com;
        if (FAILED(standins::TrackingServerStandIn::Register())) Fail("cannot register the tracking server");
        const std::string tablePath = ScratchFolder() + "/table.json";
        // The temporary stream closes at the end of this statement, so the table is complete on
        // disk before Start can read it.
        std::ofstream(std::filesystem::u8path(tablePath), std::ios::binary) << tableJson;
        product = new ProductInformation;
        product->applicationName = L"Fuzz";
        product->applicationVersion = L"1.0";
        product->pidCode = L"P-1";
        product->actionTableFileName = kelvo::StringUtil::ToWString(tablePath);
        kelvo::standin::SetLogFolder(kelvo::StringUtil::ToWString(ScratchFolder()));
        kelvo::standin::SetDebugSwitch(L"TrackUserDefinedEvent", true);
        ZelkClientUtil::RegisterProductInfo(product);
    }
    // Assigned on every call, through the object already registered, so that one input's log files
    // don't carry over to the next. A later call's tableJson is ignored.
    product->extraLogFiles = extraLogFiles ? *extraLogFiles : std::vector<std::wstring>();
    ZelkClientUtil::Start();
}

ReceivedCalls TakeReceivedCalls()
{
    ReceivedCalls received;
    for (const auto& call : standins::TrackingServerStandIn::Calls()) {
        if (call.kind == standins::TrackingCall::Kind::LogEvent) {
            received.events.emplace_back(kelvo::StringUtil::ToString(call.args[0].text),
                                         kelvo::StringUtil::ToString(call.args[1].text));
        } else if (call.kind == standins::TrackingCall::Kind::ReportFault) {
            received.faults.push_back(test::AnsiCodePageBytes(call.args[0].text));
        }
    }
    // Without this the next input would be judged by this one's calls too.
    standins::TrackingServerStandIn::ClearCalls();
    return received;
}

}  // namespace zelk::fuzz
