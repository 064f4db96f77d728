// Everything zelk-host shows, in the order it happens: readable lines, or one JSON object a line.
#pragma once

#include "common/Exhaustion.h"

#include <json/json.h>

#include <new>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace zelk::host {

class Output {
public:
    Output(std::ostream& out, bool json);

    // A call that a server stand-in received; texts exactly as received. The JSON form is record,
    // the line the recording servers write for the same call (ServerObjects/ServerRecord.h).
    void ServerCall(const std::string& server, const std::string& call, const Json::Value& args,
                    const std::string& record);
    void LogLine(int type, const std::string& text);
    void Debugger(const std::string& text);
    void Warning(const Json::Value& warning);
    void Result(int line, const std::string& op, const Json::Value& value);
    // The client's status after a call that may change it ("running", "gate closed", ...).
    void Status(int line, const std::string& op, const std::string& status);
    // Members of a JSON line, in the order given.
    using Members = std::vector<std::pair<const char*, Json::Value>>;
    // A line of a call: {"line": N, "op": ...} and then members (what the library told of it,
    // or nothing for a call that was done); readable follows "line N: op" in the readable form.
    void Call(int line, const std::string& op, const Members& members, const std::string& readable);
    void Received(const std::string& operation, const std::string& id, const Json::Value& args);
    void Stdout(const std::string& text);
    void Error(const std::string& message, int line);

    // Every effect is shown whole or not at all. One that cannot be built (no memory) or written
    // is noted, never thrown: most effects arrive through callbacks of the library and of the
    // stand-ins, which must not raise. The session stops at the first failure.
    // Notes a failure of the tool's own: what failed and why (texts that live for ever) and the
    // script line it happened on (0: none in particular).
    void NoteFailure(const char* what, const char* reason, int line = 0) noexcept;
    // Runs work, noting an exception from it as an effect that could not be shown.
    template <class Work>
    void Guard(Work&& work) noexcept
    {
        try {
            work();
        } catch (const std::bad_alloc&) {
            NoteFailure("cannot show an effect whole", "out of memory");
        } catch (const std::exception& error) {
            NoteFailure("cannot show an effect whole",
                        tools::IsExhaustion(error) ? "out of memory" : KeptText(error.what()));
        } catch (...) {
            NoteFailure("cannot show an effect whole", "an unexpected exception");
        }
    }
    bool Failed() const { return m_failureWhat != nullptr; }
    const char* FailureWhat() const { return m_failureWhat; }
    const char* FailureReason() const { return m_failureReason; }
    int FailureLine() const { return m_failureLine; }

private:
    // A copy of text that outlives the exception it came from, made without allocating (cut
    // to the room there is).
    const char* KeptText(const char* text) noexcept;

    void Write(const Members& members, const std::string& readable);
    void WriteLine(const std::string& json, const std::string& readable);
    std::string Compact(const Json::Value& value) const;

    std::ostream& m_out;
    bool m_json;
    const char* m_failureWhat = nullptr;
    const char* m_failureReason = nullptr;
    int m_failureLine = 0;
    char m_keptText[256] = {};
};

}  // namespace zelk::host
