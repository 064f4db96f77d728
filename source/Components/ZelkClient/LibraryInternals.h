// What the library's source files share and nothing outside it sees: the wide form of build
// settings, the way to the tracking server, the mark on the library's own platform-log calls, the
// UTF-8 check, and the scan and compare of the texts the lookups take. Not exported.
#pragma once

#include "Platform/Win32/Win32.h"

#include "ITrackingServer.h"

#include <utf8.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

// Build settings arrive as narrow string literals; the library's texts are wide.
#define ZELK_WIDE_LITERAL(text) L##text
#define ZELK_WIDE(text) ZELK_WIDE_LITERAL(text)

namespace zelk::detail {

// The tracking server; null until Start creates it.
ComPtr<ITrackingServer>& TrackingServer();
// Every tracking server call's result: the first failure after a success (or after the server
// was made) writes one line with its HRESULT to the debugger output; nothing else changes.
void NoteServerResult(const wchar_t* operation, HRESULT hr);

// Marks the library's own calls into the platform's log on this thread for their lifetime; an
// exhaustion meanwhile then skips the handler's log line instead of waiting on the log's lock.
class PlatformLogCall {
public:
    PlatformLogCall();
    ~PlatformLogCall();
    PlatformLogCall(const PlatformLogCall&) = delete;
    PlatformLogCall& operator=(const PlatformLogCall&) = delete;

private:
    bool m_outer;
};

// Whether an 8-bit text is valid UTF-8. ASCII, the usual text, is told apart first: a much
// cheaper test than the full one.
inline bool IsUtf8(std::string_view text)
{
    unsigned char high = 0;
    for (const char c : text) high |= static_cast<unsigned char>(c);
    return high < 0x80 || utf8::is_valid(text.begin(), text.end());
}

// Whether two texts are the same, unit for unit. Names are short: a byte compare of equal
// lengths costs less than the ordering compare of the string types.
inline bool SameText(std::wstring_view a, std::wstring_view b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(wchar_t)) == 0;
}

// What one pass over a text tells a lookup: its hash, every unit or-ed together (a cheap first
// test for units the 8-bit conversion would replace) and whether a line feed is among them.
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

}  // namespace zelk::detail
