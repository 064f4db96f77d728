#include "Suggestion.h"

#include "common/EditCost.h"

#include <algorithm>
#include <cstddef>

namespace zelk::host {

std::string NearestName(const std::string& name, const std::vector<std::string>& known)
{
    // Near enough: a third of the name's letters wrong at most, and at least one right.
    const std::size_t limit = std::max<std::size_t>(1, name.size() / 3);
    std::string nearest;
    std::size_t best = limit + 1;
    for (const std::string& candidate : known) {
        // Letters compared without case; a swap of two neighbours is one edit.
        const std::size_t distance = tools::EditCost(name, candidate, 0, true) / 2;
        if (distance < best && distance < std::max(name.size(), candidate.size())) {
            best = distance;
            nearest = candidate;
        }
    }
    return nearest;
}

std::string Suggestion(const std::string& name, const std::vector<std::string>& known)
{
    const std::string nearest = NearestName(name, known);
    return nearest.empty() ? std::string() : "; did you mean \"" + nearest + "\"?";
}

}  // namespace zelk::host
