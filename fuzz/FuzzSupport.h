// What the harnesses share: a failed check that stops the fuzzer with a message, strict JSON,
// UTF-8 checks, and a client started against the recording tracking server.
#pragma once

#include <json/json.h>

#include <string>
#include <vector>

namespace zelk::fuzz {

// Prints what failed and aborts, which a fuzzer reports as a crash with its input.
[[noreturn]] void Fail(const std::string& what);

inline void Check(bool condition, const std::string& what)
{
    if (!condition) Fail(what);
}

bool IsValidUtf8(const std::string& text);

// RFC 8259 JSON text (the tests' grammar check: valid UTF-8, no raw control character, nothing
// after the value), parsed with JsonCpp's strict settings. A parser of the library's own cannot
// judge its writer.
bool ParseStrictJson(const std::string& text, Json::Value& root);

// A folder of this process's own under the temporary folder, made once.
const std::string& ScratchFolder();

// Starts the client once per process: the recording tracking server registered, an action table
// of this harness's entries, the host and journal logs in the scratch folder, tracking forced on.
// Later calls only Start again (which creates a new server object after a Stop).
void StartClient(const std::string& tableJson, const std::vector<std::wstring>* extraLogFiles = nullptr);

// The texts the tracking server received in LogEvent (name, payload) and ReportFault calls since
// the last call of this function: the events converted to UTF-8, each fault report as the record
// it was read from (through the ANSI code page).
struct ReceivedCalls {
    std::vector<std::pair<std::string, std::string>> events;
    std::vector<std::string> faults;
};
ReceivedCalls TakeReceivedCalls();

}  // namespace zelk::fuzz
