#include "OpTable.h"

#include "common/ValidUtf8.h"

#include <algorithm>
#include <iterator>

namespace zelk::host {

const std::vector<Op>& AllOps()
{
    static const std::vector<Op> s_ops = [] {
        std::vector<Op> ops;
        for (const auto kind : {FacadeOps, MessagingOps, StandInOps}) {
            std::vector<Op> more = kind();
            ops.insert(ops.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
        }
        std::sort(ops.begin(), ops.end(), [](const Op& a, const Op& b) { return a.name < b.name; });
        return ops;
    }();
    return s_ops;
}

const Op* FindOp(const std::string& name)
{
    const std::vector<Op>& ops = AllOps();
    const auto found =
        std::lower_bound(ops.begin(), ops.end(), name, [](const Op& op, const std::string& key) { return op.name < key; });
    return found != ops.end() && found->name == name ? &*found : nullptr;
}

void ListOps(std::ostream& out, bool json)
{
    for (const Op& op : AllOps()) {
        if (json) {
            Json::Value fields(Json::arrayValue);
            for (const Field& field : op.fields) {
                Json::Value entry;
                entry["name"] = field.name;
                entry["type"] = field.type;
                entry["required"] = field.required;
                fields.append(entry);
            }
            Json::Value line;
            line["op"] = op.name;
            line["fields"] = fields;
            out << tools::CompactJson(line) << '\n';
            continue;
        }
        out << op.name;
        const char* separator = ": ";
        for (const Field& field : op.fields) {
            out << separator << field.name << " (" << field.type << (field.required ? "" : ", optional") << ")";
            separator = ", ";
        }
        out << '\n';
    }
}

}  // namespace zelk::host
