// How far a misspelt name is from a known one, for the tools' "did you mean" suggestions.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace zelk::tools {

// Edits between two names, in half edits so that a letter of the other case can cost half:
// inserting, deleting or replacing a letter costs 2, a letter that differs only in case costs
// caseCost (0 or 1), and, with swaps, exchanging two neighbours (the usual typing slip) costs 2.
inline std::size_t EditCost(const std::string& a, const std::string& b, std::size_t caseCost, bool swaps)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    const auto change = [&](char x, char y) -> std::size_t {
        return x == y ? 0 : lower(x) == lower(y) ? caseCost : 2;
    };
    const std::size_t width = b.size() + 1;
    std::vector<std::size_t> d((a.size() + 1) * width);
    const auto at = [&](std::size_t i, std::size_t j) -> std::size_t& { return d[i * width + j]; };
    for (std::size_t i = 0; i <= a.size(); ++i) at(i, 0) = 2 * i;
    for (std::size_t j = 0; j <= b.size(); ++j) at(0, j) = 2 * j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            at(i, j) = std::min({at(i - 1, j) + 2, at(i, j - 1) + 2, at(i - 1, j - 1) + change(a[i - 1], b[j - 1])});
            if (swaps && i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) && lower(a[i - 2]) == lower(b[j - 1]))
                at(i, j) = std::min(at(i, j), at(i - 2, j - 2) + 2);
        }
    }
    return at(a.size(), b.size());
}

}  // namespace zelk::tools
