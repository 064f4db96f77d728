// The ops of a script line: each one's name, the fields it takes and how it is played. The table
// is the same for every session, so that --list-ops prints it without setting one up.
#pragma once

#include "ScriptFields.h"

#include <json/json.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace zelk::host {

class Stage;

// Plays a call of the op: call is the line's object, line its number (from 1).
using Play = std::function<void(Stage& stage, const Json::Value& call, int line)>;

struct Op {
    std::string name;
    std::vector<Field> fields;
    Play play;
};

// Every op, in the order of their names; made at the first use.
const std::vector<Op>& AllOps();
// The op of that name; null when there is none.
const Op* FindOp(const std::string& name);
// Every op with its fields and their types, one op a line; with json, one JSON object a line
// ({"op": ..., "fields": [{"name": ..., "type": ..., "required": ...}]}).
void ListOps(std::ostream& out, bool json);

// The ops of each kind, from the file that plays them: the facade's calls and attributes, the
// host's messaging objects, the server stand-ins' set-up.
std::vector<Op> FacadeOps();
std::vector<Op> MessagingOps();
std::vector<Op> StandInOps();

}  // namespace zelk::host
