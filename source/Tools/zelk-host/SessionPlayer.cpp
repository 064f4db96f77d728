#include "Platform/Win32/Win32.h"
#include "Platform/Win32/HResultText.h"

#include "SessionPlayer.h"

#include "MessagingServerStandIn.h"
#include "OpTable.h"
#include "ScriptReader.h"
#include "ScriptFields.h"
#include "TrackingServerStandIn.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

namespace zelk::host {

SessionPlayer::SessionPlayer(Output& output, RecordPrinter& records, std::wstring tableDir)
    : m_output(output), m_stage(output, records, std::move(tableDir))
{
    // The ops are made with the session, not at its first line.
    AllOps();
}

bool SessionPlayer::PlayLine(const std::string& text, int line)
{
    // Reading the line, finding its op and reporting what went wrong are the tool's own work:
    // without memory for them the session cannot go on.
    try {
        // Both kinds of exception caught below fall out of their empty handlers to the common
        // note. That note takes fixed texts and does not allocate, so it works even with no memory
        // left, and it makes Play end its loop.
        return PlayCall(text, line);
    } catch (const std::bad_alloc&) {
    } catch (const ToolOutOfMemory&) {
    }
    m_output.NoteFailure("cannot read the line", "out of memory", line);
    return false;
}

bool SessionPlayer::PlayCall(const std::string& text, int line)
{
    const ScriptLine read = ReadScriptLine(text);
    if (read.kind == ScriptLine::Kind::Blank) return true;
    if (read.kind == ScriptLine::Kind::Error) {
        m_output.Error(read.error, line);
        return false;
    }
    const std::string& op = read.op->name;
    // From here on a failure is the call's (the op's own reading of its fields aside, which
    // raises ToolOutOfMemory): that line's error, and the session goes on.
    m_stage.records.Begin(line, op);
    try {
        read.op->play(m_stage, read.call, line);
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
