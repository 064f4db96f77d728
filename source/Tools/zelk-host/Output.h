// Everything zelk-host shows, in the order it happens: readable lines, or one JSON object a line.
#pragma once

#include <json/json.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace zelk::host {

class Output {
public:
    Output(std::ostream& out, bool json);

    // A call that a server stand-in received; texts exactly as received. The JSON form is record,
    // the line the recording servers write for the same call (StandIns/Common/ServerRecord.h).
    void ServerCall(const std::string& server, const std::string& call, const Json::Value& args,
                    const std::string& record);
    void LogLine(int type, const std::string& text);
    void Debugger(const std::string& text);
    void Warning(const Json::Value& warning);
    void Result(int line, const std::string& op, const Json::Value& value);
    // A call that did nothing, and why (the client off and its reason, not in the table, ...).
    void NothingDone(int line, const std::string& op, const std::string& why);
    // The client's status after a call that may change it ("running", "gate closed", ...).
    void Status(int line, const std::string& op, const std::string& status);
    // Extensible values passed to the library that the event payload leaves out: an array of
    // {"key": ..., "type": ...}.
    void LeftOut(int line, const std::string& op, const Json::Value& entries);

    // How many table-miss diagnostics and server calls were shown so far: a caller tells from
    // them what a call did.
    int MissDiagnostics() const { return m_missDiagnostics; }
    int ServerCalls() const { return m_serverCalls; }
    void Received(const std::string& operation, const std::string& id, const Json::Value& args);
    void Stdout(const std::string& text);
    void Error(const std::string& message, int line);

    // Whether a write to the output failed; the reason is the system's.
    bool Failed() const { return !m_failure.empty(); }
    const std::string& Failure() const { return m_failure; }

private:
    using Members = std::vector<std::pair<const char*, Json::Value>>;
    void Write(const Members& members, const std::string& readable);
    void WriteLine(const std::string& json, const std::string& readable);
    std::string Compact(const Json::Value& value) const;

    std::ostream& m_out;
    bool m_json;
    std::string m_failure;
    int m_missDiagnostics = 0;
    int m_serverCalls = 0;
};

}  // namespace zelk::host
