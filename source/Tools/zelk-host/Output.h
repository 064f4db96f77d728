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
};

}  // namespace zelk::host
