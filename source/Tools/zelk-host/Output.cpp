#include "Output.h"

#include "common/ValidUtf8.h"

#include <cerrno>
#include <cstring>
#include <functional>

namespace zelk::host {

Output::Output(std::ostream& out, bool json) : m_out(out), m_json(json) {}

// Scripts and the library may hand over any bytes; what is written stays valid UTF-8.
std::string Output::Compact(const Json::Value& value) const { return tools::CompactJson(value); }

void Output::NoteFailure(const char* what, const char* reason, int line) noexcept
{
    if (m_failureWhat) return;  // the first failure is the one to tell
    m_failureWhat = what;
    m_failureReason = reason;
    m_failureLine = line;
}

const char* Output::KeptText(const char* text) noexcept
{
    if (m_failureWhat) return text;  // not the first failure: never kept, never read
    std::strncpy(m_keptText, text, sizeof m_keptText - 1);
    return m_keptText;
}

// Members keep the order given, which a Json::Value object would not.
void Output::Write(const Members& members, const std::string& readable)
{
    std::string line;
    if (m_json) {
        line = "{";
        for (const auto& [key, value] : members) {
            if (line.size() > 1) line += ',';
            line += Compact(Json::Value(key)) + ':' + Compact(value);
        }
        line += '}';
    }
    WriteLine(line, readable);
}

// The line is made whole before a byte of it is written; after a failure nothing more is.
void Output::WriteLine(const std::string& json, const std::string& readable)
{
    if (Failed()) return;
    const std::string line = (m_json ? json : readable) + '\n';
    // What a failed write leaves in errno says why.
    errno = 0;
    m_out.write(line.data(), static_cast<std::streamsize>(line.size()));
    m_out.flush();
    if (!m_out) {
        const int error = errno;
        NoteFailure("cannot write to standard output", error != 0 ? std::strerror(error) : "the write failed");
    }
}

namespace {

// A readable list of arguments: JSON texts (payloads, records) as they are, other texts quoted.
std::string ReadableArgs(const Json::Value& args, const std::function<std::string(const Json::Value&)>& compact)
{
    std::string text;
    for (const Json::Value& arg : args) {
        if (!text.empty()) text += ", ";
        const bool jsonText = arg.isString() && !arg.asString().empty() && arg.asString().front() == '{';
        text += jsonText ? arg.asString() : compact(arg);
    }
    return text;
}

// Multi-line texts stay readable: following lines are indented under the first.
std::string Indented(const std::string& text)
{
    std::string result;
    for (const char c : text) {
        result += c;
        if (c == '\n') result += "    ";
    }
    while (!result.empty() && (result.back() == ' ' || result.back() == '\n')) result.pop_back();
    return result;
}

}  // namespace

void Output::ServerCall(const std::string& server, const std::string& call, const Json::Value& args,
                        const std::string& record)
{
    Guard([&] {
        const auto compact = [this](const Json::Value& v) { return Compact(v); };
        WriteLine(record, "[" + server + " server] " + call + "(" + ReadableArgs(args, compact) + ")");
    });
}

void Output::LogLine(int type, const std::string& text)
{
    Guard([&] {
        Write({{"log", text}, {"type", type}}, "[host log, type " + std::to_string(type) + "] " + Indented(text));
    });
}

void Output::Debugger(const std::string& text)
{
    Guard([&] {
        Write({{"debugger", text}}, "[debugger] " + Indented(text));
    });
}

void Output::Warning(const Json::Value& warning)
{
    Guard([&] {
        Write({{"warning", warning}}, "[warning] " + warning["file"].asString() + "(" + warning["line"].asString() + ") " +
                                          warning["function"].asString() + ": " + warning["text"].asString() + " (" +
                                          warning["author"].asString() + ", " + warning["date"].asString() + ")");
    });
}

void Output::Result(int line, const std::string& op, const Json::Value& value)
{
    Guard([&] {
        Write({{"line", line}, {"op", op}, {"result", value}}, "line " + std::to_string(line) + ": " + op + " -> " + Compact(value));
    });
}

void Output::Status(int line, const std::string& op, const std::string& status)
{
    Guard([&] {
        Write({{"line", line}, {"op", op}, {"status", status}}, "line " + std::to_string(line) + ": " + op + " -> status: " + status);
    });
}

void Output::Call(int line, const std::string& op, const Members& members, const std::string& readable)
{
    Guard([&] {
        Members all{{"line", line}, {"op", op}};
        all.insert(all.end(), members.begin(), members.end());
        Write(all, "line " + std::to_string(line) + ": " + op + readable);
    });
}

void Output::Received(const std::string& operation, const std::string& id, const Json::Value& args)
{
    Guard([&] {
        const auto compact = [this](const Json::Value& v) { return Compact(v); };
        Write({{"received", operation}, {"id", id}, {"args", args}},
              "[" + id + "] received " + operation + "(" + ReadableArgs(args, compact) + ")");
    });
}

void Output::Stdout(const std::string& text)
{
    Guard([&] {
        Write({{"stdout", text}}, "[stdout] " + text);
    });
}

void Output::Error(const std::string& message, int line)
{
    Guard([&] {
        Write({{"error", message}, {"line", line}}, "line " + std::to_string(line) + ": error: " + message);
    });
}

}  // namespace zelk::host
