// Everything zelk-host shows, in the order it happens: readable lines, or one JSON object a line.
#pragma once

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
            // JsonCpp, for one, reports a failed allocation of its own as a runtime error.
            NoteFailure("cannot show an effect whole", KeptText(error.what()));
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

    using Members = std::vector<std::pair<const char*, Json::Value>>;
    void Write(const Members& members, const std::string& readable);
    void WriteLine(const std::string& json, const std::string& readable);
    std::string Compact(const Json::Value& value) const;

    std::ostream& m_out;
    bool m_json;
    const char* m_failureWhat = nullptr;
    const char* m_failureReason = nullptr;
    int m_failureLine = 0;
    char m_keptText[256] = {};
    int m_missDiagnostics = 0;
    int m_serverCalls = 0;
};

}  // namespace zelk::host
