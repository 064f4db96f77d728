// Takes over std::cout and std::wcout so that what the library writes there becomes effects of
// the session (one per line), while zelk-host writes its own output past them.
#pragma once

#include <functional>
#include <iostream>
#include <streambuf>
#include <string>
#include <utility>

namespace zelk::host {

// Collects characters and hands over each finished line, without its line feed and with any
// carriage return dropped, as the text it is made of (narrow or wide, as written).
template <class Char>
class LineCaptureBuffer : public std::basic_streambuf<Char> {
public:
    using Sink = std::function<void(const std::basic_string<Char>&)>;
    explicit LineCaptureBuffer(Sink sink) : m_sink(std::move(sink)) {}
    ~LineCaptureBuffer() override { Flush(); }

    void Flush()
    {
        if (!m_line.empty()) m_sink(std::exchange(m_line, {}));
    }

protected:
    using Traits = typename std::basic_streambuf<Char>::traits_type;
    using Int = typename Traits::int_type;

    Int overflow(Int c) override
    {
        if (Traits::eq_int_type(c, Traits::eof())) return Traits::not_eof(c);
        const Char ch = Traits::to_char_type(c);
        if (ch == Char('\n')) {
            m_sink(std::exchange(m_line, {}));
        } else if (ch != Char('\r')) {
            m_line.push_back(ch);
        }
        return c;
    }

private:
    Sink m_sink;
    std::basic_string<Char> m_line;
};

// While it lives, std::cout and std::wcout write into line captures.
class StdoutCapture {
public:
    StdoutCapture(std::function<void(const std::string&)> narrow, std::function<void(const std::wstring&)> wide)
        : m_narrow(std::move(narrow)), m_wide(std::move(wide))
    {
        m_oldNarrow = std::cout.rdbuf(&m_narrow);
        m_oldWide = std::wcout.rdbuf(&m_wide);
    }
    ~StdoutCapture()
    {
        m_narrow.Flush();
        m_wide.Flush();
        std::cout.rdbuf(m_oldNarrow);
        std::wcout.rdbuf(m_oldWide);
    }
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

private:
    LineCaptureBuffer<char> m_narrow;
    LineCaptureBuffer<wchar_t> m_wide;
    std::streambuf* m_oldNarrow = nullptr;
    std::wstreambuf* m_oldWide = nullptr;
};

}  // namespace zelk::host
