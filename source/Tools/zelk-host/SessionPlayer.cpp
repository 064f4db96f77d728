#include "Platform/Win32/Win32.h"
#include "Platform/Win32/HResultText.h"

#include "SessionPlayer.h"

#include "MessagingServerStandIn.h"
#include "OpTable.h"
#include "ScriptFields.h"
#include "TrackingServerStandIn.h"
#include "common/Exhaustion.h"
#include "common/JsonError.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

namespace zelk::host {

SessionPlayer::SessionPlayer(Output& output, RecordPrinter& records) : m_output(output), m_stage(output, records)
{
    // The ops are made with the session, not at its first line.
    AllOps();
}

bool SessionPlayer::PlayLine(const std::string& text, int line)
{
    // Reading the line, finding its op and reporting what went wrong are the tool's own work:
    // without memory for them the session cannot go on.
    try {
        return PlayCall(text, line);
    } catch (const std::bad_alloc&) {
    } catch (const ToolOutOfMemory&) {
    }
    m_output.NoteFailure("cannot read the line", "out of memory", line);
    return false;
}

bool SessionPlayer::PlayCall(const std::string& text, int line)
{
    if (text.find_first_not_of(" \t\r") == std::string::npos) return true;

    Json::Value call;
    try {
        Json::CharReaderBuilder builder;
        Json::CharReaderBuilder::strictMode(&builder.settings_);
        std::string errors;
        const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        if (!reader->parse(text.data(), text.data() + text.size(), &call, &errors)) {
            // The line is the script's; the reader's column is kept.
            tools::JsonError error;
            if (tools::FirstJsonError(errors, error)) {
                m_output.Error("not JSON at column " + std::to_string(error.column) + ": " + error.message, line);
            } else {
                m_output.Error("not JSON: " + errors, line);
            }
            return false;
        }
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& error) {
        if (tools::IsExhaustion(error)) throw std::bad_alloc();
        // Nesting deeper than the reader's limit.
        m_output.Error(std::string("not JSON: ") + error.what(), line);
        return false;
    }
    if (!call.isObject()) {
        m_output.Error("a line must be one JSON object", line);
        return false;
    }
    if (!call.isMember("op")) {
        m_output.Error("missing \"op\"", line);
        return false;
    }
    if (!call["op"].isString()) {
        m_output.Error("field \"op\" must be a string", line);
        return false;
    }
    const std::string op = call["op"].asString();
    const Op* const handler = FindOp(op);
    if (!handler) {
        std::vector<std::string> names;
        for (const Op& known : AllOps()) names.push_back(known.name);
        m_output.Error("unknown op \"" + op + "\"" + Suggestion(op, names), line);
        return false;
    }
    try {
        RejectUnknownFields(call, handler->fields, "");
    } catch (const ScriptError& error) {
        m_output.Error(op + ": " + error.what(), line);
        return false;
    }
    // From here on a failure is the call's (the op's own reading of its fields aside, which
    // raises ToolOutOfMemory): that line's error, and the session goes on.
    m_stage.records.Begin(line, op);
    try {
        handler->play(m_stage, call, line);
    } catch (const ScriptError& error) {
        m_output.Error(op + ": " + error.what(), line);
        return false;
    } catch (const ToolOutOfMemory&) {
        throw;
    } catch (const _com_error& error) {
        m_output.Error(op + ": the call raised a COM error " + platform::HResultText(error.Error()), line);
        return false;
    } catch (const std::exception& error) {
        m_output.Error(op + ": the call raised " + error.what(), line);
        return false;
    }
    return true;
}

namespace {

long ServerFailures()
{
    return standins::TrackingServerStandIn::FailedCalls() + standins::MessagingServerStandIn::FailedCalls();
}

}  // namespace

namespace {

enum class LineRead { Line, End, TooLong };

// One line of the script, without its line feed, read in pieces so that a line without end
// (a device, an endless stream) is refused at the bound instead of filling memory.
LineRead ReadLine(std::istream& in, std::string& line)
{
    line.clear();
    char piece[4096];
    for (;;) {
        in.getline(piece, sizeof piece);
        const auto extracted = static_cast<std::size_t>(in.gcount());
        if (in.good()) {
            // The line feed was taken with the rest.
            line.append(piece, extracted - 1);
            return line.size() > kScriptLineBound ? LineRead::TooLong : LineRead::Line;
        }
        if (in.eof()) {
            line.append(piece, extracted);
            if (line.size() > kScriptLineBound) return LineRead::TooLong;
            return extracted > 0 || !line.empty() ? LineRead::Line : LineRead::End;
        }
        // The piece is full and the line goes on.
        line.append(piece, extracted);
        if (line.size() > kScriptLineBound) return LineRead::TooLong;
        in.clear();
    }
}

}  // namespace

bool SessionPlayer::Play(std::istream& script)
{
    bool allPlayed = true;
    std::string text;
    // A failed read or write ends the session: nothing after it could be played or shown. With
    // badbit raised, a failed read says whether memory or the system failed it.
    script.exceptions(std::ios::badbit);
    for (int line = 1; !m_output.Failed(); ++line) {
        try {
            errno = 0;
            const LineRead read = ReadLine(script, text);
            if (read == LineRead::End) break;
            if (read == LineRead::TooLong) {
                m_output.NoteFailure("cannot read the script", kScriptLineTooLong, line);
                break;
            }
        } catch (const std::bad_alloc&) {
            m_output.NoteFailure("cannot read the script", "out of memory", line);
            break;
        } catch (const std::exception&) {
            const int error = errno;
            m_output.NoteFailure("cannot read the script", error != 0 ? std::strerror(error) : "a read failed", line);
            break;
        }
        const long failedBefore = ServerFailures();
        if (!PlayLine(text, line)) allPlayed = false;
        // A call that failed inside a server stand-in never reached its listener: an effect of
        // the line that cannot be shown.
        if (ServerFailures() != failedBefore)
            m_output.NoteFailure("a server stand-in failed a call of the line", "it could not record it", line);
    }
    return allPlayed;
}

}  // namespace zelk::host
