// Sequences of facade calls with arbitrary names, groups, attributes, custom and extensible data
// of every type. Every payload the tracking server receives is parsed back with a strict parser
// and compared member by member with a small model of the pending action.
#include "Platform/Win32/Win32.h"

#include "FuzzInput.h"
#include "FuzzSupport.h"
#include "ZelkClientUtil.h"
#include "kelvo/Any.h"
#include "kelvo/StringUtil.h"

#include <json/json.h>

#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using kelvo::StringUtil;
using zelk::ZelkClientUtil;
using zelk::fuzz::Check;

// Runs one input as a short session against the client and keeps a parallel model of what the
// server should get. LLVMFuzzerTestOneInput starts the client with this table, sets the attributes
// once, then turns input bytes into logging calls, applying each to the facade and to a pending
// Model. A new action moves the previous pending one to the sent list, and the end of the run
// moves the last one. Only after Stop are the received calls taken and handed, in order and paired
// with their models, to CheckPayload.
const char kTable[] = R"({
  "items": [
    {"name": "Open", "group": "File", "code": 1},
    {"name": "Line#Feed", "group": "G#", "code": 18446744073709551615},
    {"name": "\u00e9t\u00e9", "group": "", "code": 0}
  ],
  "remap_items": [{"internal_name": "int.open", "name": "Opened", "group": "File", "code": 11}]
})";

struct Entry {
    const wchar_t* name;
    const wchar_t* group;
    uint64_t code;
};
// The same three entries as in kTable, but with raw line feeds: "G\n" here is "G#" there, so a
// match depends on Normalised. The second code is the largest uint64_t and does not fit a signed
// 64-bit integer. A new entry has to go into both tables, and the modulo 3 that picks an index has
// to follow.
const Entry kEntries[] = {{L"Open", L"File", 1}, {L"Line\nFeed", L"G\n", 18446744073709551615ull},
                          {L"\u00e9t\u00e9", L"", 0}};

// Works on its own copy, and a second pass changes nothing, so it does no harm to normalise a key
// twice.
std::wstring Normalised(std::wstring text)
{
    for (wchar_t& c : text) {
        if (c == L'\n') c = L'#';
    }
    return text;
}

// 8-bit text as the payload carries it: UTF-8 as it is, anything else with each invalid sequence
// as U+FFFD, as the platform's conversion to wide text and back gives it.
std::string AsSent(const std::string& text)
{
    return zelk::fuzz::IsValidUtf8(text) ? text : StringUtil::ToString(StringUtil::ToWString(text));
}

// An extensible value as the model keeps it: the JSON it must become, or none.
struct Model {
    // False means that no action waits to be sent; a fresh Model() starts that way.
    bool pending = false;
    uint64_t code = 0;
    std::wstring name;
    std::wstring group;
    std::map<std::wstring, std::wstring> custom;
    std::map<std::wstring, std::optional<Json::Value>> extensible;  // nullopt: no member
};

// Set once before the first action, so every payload of a run is checked against the same values.
struct Attributes {
    std::string gid;
    std::wstring account, device, projectId, projectName;
};

// Equal values; whole numbers compare by value, whichever integer type the parser chose.
bool SameJson(const Json::Value& a, const Json::Value& b)
{
    if (a.isIntegral() && b.isIntegral() && !a.isBool() && !b.isBool()) {
        // Json::Value's own equality also compares the stored type, so a signed 1 and an unsigned
        // 1 would differ. Values that both fit int64 compare as signed; otherwise both must fit
        // uint64, so 18446744073709551615 does not equal -1.
        if (a.isInt64() && b.isInt64()) return a.asInt64() == b.asInt64();
        return a.isUInt64() && b.isUInt64() && a.asUInt64() == b.asUInt64();
    }
    return a == b;
}

// Builds the full set of expected members first, then compares. Equal member counts together with
// every expected key being present show that the payload has no extra member.
void CheckPayload(const Model& model, const Attributes& attributes, const std::string& name, const std::string& payload)
{
    Json::Value root;
    Check(zelk::fuzz::ParseStrictJson(payload, root) && root.isObject(), "payload is not strict JSON: " + payload);
    Check(payload.find('\n') == std::string::npos, "payload is not one line");
    Check(name == StringUtil::ToString(model.name), "LogEvent's name differs from the action's");

    // The members in the order the payload is built: fixed ones, extensible ones, "query".
    std::map<std::string, Json::Value> expected;
    expected["pcode"] = "P-1";
    expected["fncode"] = Json::Value(static_cast<Json::UInt64>(model.code));
    expected["fnname"] = StringUtil::ToString(model.name);
    expected["fngroup"] = StringUtil::ToString(model.group);
    expected["appname"] = "Fuzz";
    expected["ver"] = "1.0";
    expected["gid"] = AsSent(attributes.gid);
    // An empty device number leaves the member out altogether, while the other attributes are
    // expected even when empty.
    if (!attributes.device.empty()) expected["dognum"] = StringUtil::ToString(attributes.device);
    expected["account"] = StringUtil::ToString(attributes.account);
    expected["projectid"] = StringUtil::ToString(attributes.projectId);
    expected["prjname"] = StringUtil::ToString(attributes.projectName);
    // Assigning into the same map lets an extensible key replace a fixed member: a key "ver" takes
    // the place of "1.0". A key "query" is in turn overwritten below, since the custom data comes
    // last.
    for (const auto& [key, value] : model.extensible) {
        if (value) expected[StringUtil::ToString(key)] = *value;
    }
    // Without custom data this stays a null value, so the payload must carry "query" as null and
    // not as an empty object.
    Json::Value query;
    for (const auto& [key, value] : model.custom) query[StringUtil::ToString(key)] = StringUtil::ToString(value);
    expected["query"] = query;

    const std::vector<std::string> members = root.getMemberNames();
    Check(members.size() == expected.size(), "payload has " + std::to_string(members.size()) + " members, the model " +
                                                 std::to_string(expected.size()) + ": " + payload);
    for (const auto& [key, value] : expected) {
        // Presence is tested before the lookup because root[key] on a non-const value would add a
        // null member for a missing key.
        Check(root.isMember(key), "payload lacks member " + key + ": " + payload);
        const Json::Value& got = root[key];
        if (value.isDouble()) {
            const double want = value.asDouble();
            // JsonCpp writes a NaN as null and an infinity as a number out of range.
            if (std::isnan(want)) {
                Check(got.isNull(), "NaN member " + key);
            } else if (std::isfinite(want)) {
                Check(got.isDouble() && got.asDouble() == want, "double member " + key + ": " + payload);
            }
            continue;
        }
        Check(SameJson(got, value), "member " + key + " differs from the model: " + payload);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zelk::fuzz::FuzzInput in(data, size);
    zelk::fuzz::StartClient(kTable);
    // The result is dropped on purpose: calls left from before must not be counted among this
    // run's events.
    zelk::fuzz::TakeReceivedCalls();

    // The order and number of reads define what an input means, so changing them gives every kept
    // input another meaning.
    Attributes attributes;
    attributes.gid = in.Bytes(12);
    attributes.account = in.Wide(8);
    attributes.device = in.Wide(4);
    attributes.projectId = in.Wide(4);
    attributes.projectName = in.Wide(8);
    ZelkClientUtil::SetGlobalId(attributes.gid);
    ZelkClientUtil::SetUserAccount(attributes.account);
    ZelkClientUtil::SetDeviceNum(attributes.device);
    ZelkClientUtil::SetProjectId(attributes.projectId);
    ZelkClientUtil::SetProjectName(attributes.projectName);

    std::vector<Model> sent;
    Model pending;
    for (int step = 0; step < 24 && !in.Done(); ++step) {
        const uint8_t op = in.Byte();
        // Remainders 0 and 1 log an action, 2 adds custom data, and 3 to 5 fall to the default,
        // extensible data.
        switch (op % 6) {
        case 0:
        case 1: {  // an action: a known entry, or made-up texts
            // Bit 4 is read apart from the remainder: 18 (0x12) gives 18 % 6 = 0 with the bit set,
            // a known entry, while 6 gives 0 with the bit clear, made-up texts.
            const bool known = op & 0x10;
            const Entry& entry = kEntries[in.Byte() % 3];
            const std::wstring name = known ? entry.name : in.Wide(6);
            const std::wstring group = known ? entry.group : in.Wide(6);
            // The previous action is complete as soon as another is logged, even if the new one is
            // not in the table. It must be stored before the reset below wipes it.
            if (pending.pending) sent.push_back(pending);
            pending = Model();
            const bool hit = ZelkClientUtil::LogAction(name, group);
            uint64_t code = 0;
            bool inTable = false;
            for (const Entry& e : kEntries) {
                // Both sides are normalised, so a made-up "Line#Feed" in group "G#" matches just
                // as the known entry with line feeds does.
                if (Normalised(e.name) == Normalised(name) && Normalised(e.group) == Normalised(group)) {
                    inTable = true;
                    code = e.code;
                    break;
                }
            }
            Check(hit == inTable, "LogAction's result differs from the table");
            if (hit) {
                pending.code = code;
                pending.name = Normalised(name);
                pending.group = Normalised(group);
                // An entry whose code, name and group are all empty is never sent.
                pending.pending = !(code == 0 && pending.name.empty() && pending.group.empty());
            }
            break;
        }
        case 2: {
            const std::wstring key = in.Wide(4);
            const std::wstring value = in.Wide(8);
            ZelkClientUtil::LogCustomData(key, value);
            // A repeated key keeps only its last value.
            pending.custom[Normalised(key)] = Normalised(value);
            break;
        }
        default: {
            const std::wstring key = Normalised(in.Wide(4));
            // Stays empty for the kinds 5 to 7 below, which makes the model expect no member.
            std::optional<Json::Value> json;
            kelvo::Any value;
            switch (in.Byte() % 8) {
            case 0: {
                const int i = static_cast<int>(in.U32());
                value = kelvo::Any(i);
                json = Json::Value(i);
                break;
            }
            case 1: {
                uint64_t bits = static_cast<uint64_t>(in.U32()) << 32 | in.U32();
                double d = 0;
                // Copying the bits reaches every double, NaN and infinities included:
                // 0x7FF0000000000000 becomes positive infinity.
                std::memcpy(&d, &bits, sizeof d);
                value = kelvo::Any(d);
                json = Json::Value(d);
                break;
            }
            case 2: {
                const bool b = in.Byte() & 1;
                value = kelvo::Any(b);
                json = Json::Value(b);
                break;
            }
            case 3: {
                const std::wstring w = in.Wide(8);
                value = kelvo::Any(w);
                json = Json::Value(StringUtil::ToString(w));
                break;
            }
            case 4: {
                const std::string s = in.Bytes(8);
                value = kelvo::Any(s);
                json = Json::Value(AsSent(s));
                break;
            }
            case 5: value = kelvo::Any(static_cast<long long>(in.U32())); break;
            case 6: value = kelvo::Any(1.5f); break;
            default: break;  // no value at all
            }
            ZelkClientUtil::LogExtensibleData(Normalised(key), value);
            // Also replaces an earlier value of the same key, so an int followed by a float under
            // one key leaves no member.
            pending.extensible[key] = json;
            break;
        }
        }
        if (!pending.pending) {
            // Data attached while nothing is pending goes with nothing.
            pending.custom.clear();
            pending.extensible.clear();
        }
    }
    // The last action has no successor to complete it; Stop is what sends it, so the calls can be
    // taken only afterwards.
    if (pending.pending) sent.push_back(pending);
    ZelkClientUtil::Stop();

    const auto received = zelk::fuzz::TakeReceivedCalls();
    // The counts are compared first because the loop below indexes the received events by the
    // model's positions.
    Check(received.events.size() == sent.size(), "the server received " + std::to_string(received.events.size()) +
                                                     " events, the model sent " + std::to_string(sent.size()));
    for (size_t i = 0; i < sent.size(); ++i) {
        CheckPayload(sent[i], attributes, received.events[i].first, received.events[i].second);
    }
    return 0;
}
