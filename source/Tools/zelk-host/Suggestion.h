// The "did you mean" of a misspelt name: an op, a field, a debug switch or a product type.
#pragma once

#include <string>
#include <vector>

namespace zelk::host {

// The known name nearest to a misspelt one (case aside, fewest edits), or empty when none is
// near enough to be what was meant.
std::string NearestName(const std::string& name, const std::vector<std::string>& known);
// "; did you mean \"X\"?" for the nearest known name, or empty.
std::string Suggestion(const std::string& name, const std::vector<std::string>& known);

}  // namespace zelk::host
