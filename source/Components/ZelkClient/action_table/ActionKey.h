// The key a lookup makes of the caller's texts (ActionTable::Key, declared in ActionTable.h), and
// the scan and hash of a text that the index works out of its entries' texts the same way.
// Not exported.
//
// IMPLEMENTATION DETAILS
//
// The key. An ActionTable::Key is made of the caller's raw name and group, in one place: each
// text is scanned once (ScanText: its hash, every unit or-ed together, whether it holds a line
// feed); a line feed reads as "#" (the texts an action is recorded under: the key copies a text
// that holds one, normalised, and scans the copy instead), and the key's hash is Combine of the
// two scans; a remap is keyed by its internal name with an empty group. Texts that the 8-bit
// conversion would change (surrogates, units beyond U+10FFFF) are matched by their round trip
// through UTF-8, since that is all a table can hold: the key then hashes and compares the round
// trip.
//
// The first test. The scans give every unit of each text or-ed together: when the or of both
// texts stays below U+D800, the first surrogate, no unit is a surrogate or lies beyond U+10FFFF,
// and the key takes no second look. Texts whose units all lie below U+8000 always pass (ASCII,
// the Latin, Greek, Cyrillic, Arabic and Indic scripts, kana, the CJK ideographs up to U+7FFF),
// as their or stays below U+8000. Units from U+8000 on can take the or to U+D800 or beyond
// without being surrogates: L"\u8BBE\u7F6E" ("settings") gives U+FFFE, and Chinese, Japanese and
// Korean names often do the same; where wchar_t has 32 bits, so does every character beyond
// U+FFFF. Those texts take the second look, HasNonCharacters over each text, which finds nothing
// in them and leaves them as they are: measured, the key and lookup of a Chinese name and group
// of six units in all cost about 1.2 times those of ASCII texts as long, some 3 ns more
// (BM_PairedLookupChineseName in bench/PairedBench.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace zelk {

namespace detail {

// What one pass over a text tells a key: its hash, every unit or-ed together (a cheap first test
// for units the 8-bit conversion would replace) and whether a line feed is among them.
struct TextScan {
    std::uint64_t hash = 0;
    std::uint32_t units = 0;
    bool lineFeed = false;
};

// Eight bytes at a time, in two chains of one multiply a word that run side by side; the high
// half, which every unit reaches, is folded into the low bits. A unit is a line feed when its
// lane of the word xor line feeds is zero. Inline and a few instructions a word: every hit scans
// its name and group.
inline TextScan ScanText(std::wstring_view text)
{
    constexpr std::uint64_t kFirst = 0x9e3779b97f4a7c15ull;
    constexpr std::uint64_t kSecond = 0xc2b2ae3d27d4eb4full;
    constexpr std::size_t kUnitBits = 8 * sizeof(wchar_t);
    constexpr std::size_t kUnitsPerWord = 8 / sizeof(wchar_t);
    constexpr std::uint64_t kLowLanes = sizeof(wchar_t) == 2 ? 0x0001000100010001ull : 0x0000000100000001ull;
    constexpr std::uint64_t kHighLanes = kLowLanes << (kUnitBits - 1);
    constexpr std::uint64_t kLineFeeds = kLowLanes * 0x0A;

    const wchar_t* unit = text.data();
    std::size_t left = text.size();
    std::uint64_t first = left;
    std::uint64_t second = 0;
    std::uint64_t words = 0;
    std::uint64_t zeroLanes = 0;
    const auto take = [&](std::uint64_t word) {
        words |= word;
        const std::uint64_t lineFeedLanes = word ^ kLineFeeds;
        zeroLanes |= (lineFeedLanes - kLowLanes) & ~lineFeedLanes & kHighLanes;
    };
    for (; left >= 2 * kUnitsPerWord; unit += 2 * kUnitsPerWord, left -= 2 * kUnitsPerWord) {
        std::uint64_t word0;
        std::uint64_t word1;
        std::memcpy(&word0, unit, 8);
        std::memcpy(&word1, unit + kUnitsPerWord, 8);
        take(word0);
        take(word1);
        first = (first ^ word0) * kFirst;
        second = (second ^ word1) * kSecond;
    }
    if (left >= kUnitsPerWord) {
        std::uint64_t word;
        std::memcpy(&word, unit, 8);
        take(word);
        first = (first ^ word) * kFirst;
        unit += kUnitsPerWord;
        left -= kUnitsPerWord;
    }
    if (left > 0) {
        // The last units, packed into one word; the length is in the hash already.
        std::uint64_t word = 0;
        for (std::size_t i = 0; i < left; ++i) {
            word |= static_cast<std::uint64_t>(static_cast<std::make_unsigned_t<wchar_t>>(unit[i])) << (i * kUnitBits);
        }
        // Unused lanes hold zero, never a line feed.
        take(word);
        second = (second ^ word) * kSecond;
    }
    const std::uint64_t hash = first ^ (second * kFirst);

    TextScan scan;
    scan.hash = hash ^ (hash >> 32);
    for (std::size_t lane = 0; lane < kUnitsPerWord; ++lane) {
        scan.units |= static_cast<std::uint32_t>((words >> (lane * kUnitBits)) & ((std::uint64_t{1} << kUnitBits) - 1));
    }
    scan.lineFeed = zeroLanes != 0;
    return scan;
}

// The hash of a key from the scans of its two texts, mixed: ("ab", "c") and ("a", "bc") differ.
inline std::size_t Combine(const TextScan& name, const TextScan& group)
{
    std::uint64_t hash = name.hash ^ (group.hash * 0xff51afd7ed558ccdull);
    hash = (hash ^ (hash >> 33)) * 0xc4ceb9fe1a85ec53ull;
    return static_cast<std::size_t>(hash ^ (hash >> 33));
}

}  // namespace detail

}  // namespace zelk
