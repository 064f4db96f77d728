#include "BenchSupport.h"

#include "StandIns/KelvoDevService/KelvoStandIn.h"
#include "TrackingServerStandIn.h"
#include "kelvo/StringUtil.h"

#include <json/json.h>

#include <filesystem>
#include <fstream>
#include <numeric>

namespace zelk::bench {

std::wstring ActionName(int i) { return L"Action" + std::to_wstring(i); }

std::wstring WriteTableOf(const std::vector<int>& positions, const std::string& name)
{
    const auto path = std::filesystem::temp_directory_path() / name;
    std::ofstream out(path, std::ios::trunc);
    out << "{\"items\": [";
    for (std::size_t i = 0; i < positions.size(); ++i) {
        // The comma goes before each entry but the first, so an empty list still gives a valid
        // empty array. Positions {0, 7} give Action0 with code 1 and Action7 with code 8.
        out << (i ? "," : "") << "\n  {\"name\": \"Action" << positions[i] << "\", \"group\": \"Bench\", \"code\": "
            << positions[i] + 1 << "}";
    }
    out << "]}";
    // Closed before the path is returned, so that a reader opening it finds the buffered text
    // written out.
    out.close();
    return kelvo::StringUtil::ToWString(path.u8string());
}

std::wstring WriteTable(int size)
{
    std::vector<int> positions(static_cast<std::size_t>(size));
    std::iota(positions.begin(), positions.end(), 0);
    return WriteTableOf(positions, "zelk-bench-" + std::to_string(size) + ".json");
}

ProductInformation HostProduct(const std::wstring& table)
{
    ProductInformation product;
    product.extraLogFiles = {L"C:\\Users\\someone\\AppData\\Local\\Designer\\logs\\render.log",
                             L"C:\\Users\\someone\\AppData\\Local\\Designer\\logs\\network.log"};
    product.applicationName = L"Designer";
    product.applicationVersion = L"5.2";
    product.pidCode = L"P-77";
    product.actionTableFileName = table;
    return product;
}

namespace {

struct StartedClient {
    ScopedComInit com;
    ProductInformation product;
    StartedClient()
    {
        standins::TrackingServerStandIn::Register();
        // A host names its log folder; left unset, the platform stand-in works out its default
        // anew on every call.
        kelvo::standin::SetLogFolder(
            kelvo::StringUtil::ToWString((std::filesystem::temp_directory_path() / "zelk-bench-logs").u8string()));
        product = HostProduct(WriteTable(kTableSize));
        ZelkClientUtil::RegisterProductInfo(&product);
        ZelkClientUtil::SetUserAccount(L"alice");
        ZelkClientUtil::SetProjectName(L"Lake house");
        ZelkClientUtil::SetGlobalId("5f0c2a8e-3b7d-4c1e-9a62-7d1e0b4c9f31");
        ZelkClientUtil::Start();
    }
};

}  // namespace

void StartClient() { static StartedClient client; }

// Both are marked deprecated in newer JsonCpp; they are what the library calls.
#if defined(__GNUC__)
#  pragma GCC diagnostic push
#  pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif
Json::Value Parse(const std::string& text)
{
    Json::Value root;
    Json::Reader reader;
    reader.parse(text.data(), text.data() + text.size(), root, true);
    return root;
}

std::string WriteOneLine(const Json::Value& root)
{
    Json::FastWriter writer;
    // FastWriter otherwise ends its text with a newline.
    writer.omitEndingLineFeed();
    return writer.write(root);
}
#if defined(__GNUC__)
#  pragma GCC diagnostic pop
#endif

ZelkClientUtil::Action TypicalAction()
{
    ZelkClientUtil::Action action;
    action.Fill(1001, L"Open", L"File");
    action.AddCustomData(L"file", L"lake-house.plan");
    action.AddCustomData(L"source", L"recent list");
    // One int, one double and one wide string: the send benchmark's FloorValue tells just these
    // apart, so another type here needs a branch there.
    action.AddExtensibleData(L"rooms", kelvo::Any(4));
    action.AddExtensibleData(L"scale", kelvo::Any(0.5));
    action.AddExtensibleData(L"title", kelvo::Any(std::wstring(L"Ground floor")));
    return action;
}

}  // namespace zelk::bench
