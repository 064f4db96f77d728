// Reads a fuzzer's bytes as a sequence of choices. Past the end every read gives zero, so any
// input is a complete program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zelk::fuzz {

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    bool Done() const { return m_pos >= m_size; }

    uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }

    uint32_t U32()
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value = (value << 8) | Byte();
        return value;
    }

    // Up to max bytes, their count read first.
    std::string Bytes(size_t max)
    {
        const size_t length = Byte() % (max + 1);
        std::string text;
        for (size_t i = 0; i < length && !Done(); ++i) text += static_cast<char>(Byte());
        return text;
    }

    // Up to max wide characters: mostly ASCII, also line feeds, NULs, BMP characters, characters
    // beyond it (a pair on Windows), lone surrogates and, where wchar_t is wider, invalid values.
    std::wstring Wide(size_t max)
    {
        const size_t length = Byte() % (max + 1);
        std::wstring text;
        for (size_t i = 0; i < length && !Done(); ++i) {
            const uint8_t kind = Byte();
            const uint32_t low = Byte();
            switch (kind % 8) {
            case 0: text += L'\n'; break;
            case 1: text += static_cast<wchar_t>(low % 0x20); break;
            case 2: text += static_cast<wchar_t>(0x80 + low * 7); break;
            case 3: text += static_cast<wchar_t>(0xD800 + ((low << 8 | Byte()) % 0x800)); break;
            case 4: AppendCodePoint(text, 0x10000 + ((low << 8 | Byte()) * 13)); break;
            case 5: text += static_cast<wchar_t>(0x3000 + (low << 8 | Byte()) % 0xA000); break;
            default: text += static_cast<wchar_t>(0x20 + low % 0x5F); break;
            }
        }
        return text;
    }

    std::string Rest()
    {
        std::string rest(reinterpret_cast<const char*>(m_data) + (m_pos < m_size ? m_pos : m_size),
                         m_pos < m_size ? m_size - m_pos : 0);
        m_pos = m_size;
        return rest;
    }

private:
    static void AppendCodePoint(std::wstring& text, uint32_t cp)
    {
        cp = 0x10000 + cp % 0x100000;
        if (sizeof(wchar_t) == 2) {
            cp -= 0x10000;
            text += static_cast<wchar_t>(0xD800 + (cp >> 10));
            text += static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
        } else {
            text += static_cast<wchar_t>(cp);
        }
    }

    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

}  // namespace zelk::fuzz
