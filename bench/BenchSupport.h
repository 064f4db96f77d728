// What the benchmark programs share: generated tables and one started client per process.
#pragma once

#include "Platform/Win32/Win32.h"

#include "ZelkClientUtil.h"
#include "ProductInformation.h"

#include <string>
#include <vector>

namespace Json {
class Value;
}

namespace zelk::bench {

// Entries in the table that the started client loads.
constexpr int kTableSize = 100000;

// A table of `size` actions named Action0 ... in group Bench (code = position + 1), written
// once per size under the temporary folder; its full path.
std::wstring WriteTable(int size);

// A table of just the actions at these positions of a generated table (same names, group and
// codes), written under the temporary folder as name; its full path.
std::wstring WriteTableOf(const std::vector<int>& positions, const std::string& name);

// The name of the action at position i of a generated table.
std::wstring ActionName(int i);

// The product information of a typical host.
ProductInformation HostProduct(const std::wstring& table);

// The client, started once for the whole program against a table of kTableSize entries: the
// table loads once per process.
void StartClient();

// JsonCpp as the library uses it: the classic reader with its default features, and the one-line
// writer.
Json::Value Parse(const std::string& text);
std::string WriteOneLine(const Json::Value& root);

// An action as hosts typically send it: a few custom and extensible entries.
ZelkClientUtil::Action TypicalAction();

}  // namespace zelk::bench
