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
// A character that cannot be kept (no memory) is told to failed: the stream the library writes
// to would swallow the exception and the line would go on cut.
template <class Char>
class LineCaptureBuffer : public std::basic_streambuf<Char> {
public:
    using Sink = std::function<void(const std::basic_string<Char>&)>;
    LineCaptureBuffer(Sink sink, std::function<void()> failed) : m_sink(std::move(sink)), m_failed(std::move(failed)) {}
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
        try {
            if (ch == Char('\n')) {
                m_sink(std::exchange(m_line, {}));
            } else if (ch != Char('\r')) {
                m_line.push_back(ch);
            }
        } catch (...) {
            m_failed();
            return Traits::eof();
        }
        return c;
    }

private:
    Sink m_sink;
    std::function<void()> m_failed;
    std::basic_string<Char> m_line;
};

// While it lives, std::cout and std::wcout write into line captures.
class StdoutCapture {
public:
    StdoutCapture(std::function<void(const std::string&)> narrow, std::function<void(const std::wstring&)> wide,
                  const std::function<void()>& failed)
        : m_narrow(std::move(narrow), failed), m_wide(std::move(wide), failed)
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
