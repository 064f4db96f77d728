// What the messaging tests share: a class that records the events it receives, and a capture of
// the standard output streams.
#pragma once

#include "Platform/Win32/Win32.h"

#include "MORVCom.h"
#include "MessagingServerStandIn.h"

#include <iostream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace morv::test {

struct Event {
    std::string operation;
    std::vector<std::string> texts;
    int status = 0;

    bool operator==(const Event& other) const
    {
        return operation == other.operation && texts == other.texts && status == other.status;
    }
};

inline std::ostream& operator<<(std::ostream& out, const Event& event)
{
    out << event.operation << "(";
    for (const std::string& text : event.texts) out << "\"" << text << "\" ";
    return out << event.status << ")";
}

// A host's class: Base is morv::CSink or morv::MORVCom.
template <class Base>
class EventRecorder : public Base {
public:
    using Base::Base;

    void OnRecvLocalMsg(const std::string& text1, const std::string& text2, const std::string& text3) override
    {
        events.push_back({"OnRecvLocalMsg", {text1, text2, text3}, 0});
    }
    void OnRecvUserMsg(const std::string& text1, const std::string& text2) override
    {
        events.push_back({"OnRecvUserMsg", {text1, text2}, 0});
    }
    void OnRecvServerMsg(const std::string& text) override { events.push_back({"OnRecvServerMsg", {text}, 0}); }
    void StatusChanged(int status) override { events.push_back({"StatusChanged", {}, status}); }

    std::vector<Event> events;
};

// The three send operations and the server call each makes.
struct SendOperation {
    zelk::standins::MessagingCall::Kind kind;
    bool (MORVCom::*send)(const std::string&, const std::string&);
};
inline const SendOperation kSendOperations[] = {
    {zelk::standins::MessagingCall::Kind::SendMsgByClient, &MORVCom::SendMsgByClient},
    {zelk::standins::MessagingCall::Kind::SendMsgByUser, &MORVCom::SendMsgByUser},
    {zelk::standins::MessagingCall::Kind::SendNetMsgByUser, &MORVCom::SendNetMsgByUser},
};

inline std::string Utf8(const std::wstring& text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return {};
    std::vector<char> buffer(static_cast<size_t>(size));
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, buffer.data(), size, nullptr, nullptr);
    return std::string(buffer.data());
}

// Takes std::cout and std::wcout over for a scope. Which of the two a line went through is the
// platform's affair (see Platform/Win32/StandardOutput.h), so Lines() gives the narrow stream's
// lines, then the wide one's.
class StandardOutputCapture {
public:
    StandardOutputCapture()
        : m_oldNarrow(std::cout.rdbuf(m_narrow.rdbuf())), m_oldWide(std::wcout.rdbuf(m_wide.rdbuf()))
    {
    }
    ~StandardOutputCapture()
    {
        std::cout.rdbuf(m_oldNarrow);
        std::wcout.rdbuf(m_oldWide);
    }
    StandardOutputCapture(const StandardOutputCapture&) = delete;
    StandardOutputCapture& operator=(const StandardOutputCapture&) = delete;

    std::vector<std::string> Lines() const { return LinesOf(m_narrow.str() + Utf8(m_wide.str())); }
    // Each stream on its own, for where a line went.
    std::vector<std::string> NarrowLines() const { return LinesOf(m_narrow.str()); }
    std::vector<std::string> WideLines() const { return LinesOf(Utf8(m_wide.str())); }
    void Clear()
    {
        m_narrow.str({});
        m_wide.str({});
    }

private:
    static std::vector<std::string> LinesOf(const std::string& text)
    {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    std::ostringstream m_narrow;
    std::wostringstream m_wide;
    std::streambuf* m_oldNarrow;
    std::wstreambuf* m_oldWide;
};

}  // namespace morv::test
