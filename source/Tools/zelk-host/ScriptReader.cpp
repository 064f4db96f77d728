#include "Platform/Win32/Win32.h"
#include "Platform/Win32/StandardOutput.h"

#include "ScriptReader.h"

#include "ScriptFields.h"
#include "Suggestion.h"
#include "common/Exhaustion.h"
#include "common/JsonError.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <new>
#include <system_error>
#include <utility>
#include <vector>

namespace zelk::host {

ScriptFile::ScriptFile(const std::string& path) : m_stream(&m_file)
{
    if (path == "-") {
        m_stream = &std::cin;
        // Closed, or a directory: reading it would end at once and play nothing, unsaid.
        m_problem = platform::StandardInputProblem();
        return;
    }
    const std::filesystem::path file = std::filesystem::u8path(path);
    std::error_code ignored;
    if (std::filesystem::is_directory(file, ignored)) {
        m_problem = "Is a directory";
        return;
    }
    errno = 0;
    m_file.open(file, std::ios::binary);
    if (!m_file) m_problem = errno != 0 ? std::strerror(errno) : "cannot be opened";
}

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

namespace {

ScriptLine Unplayable(std::string error)
{
    ScriptLine line;
    line.kind = ScriptLine::Kind::Error;
    line.error = std::move(error);
    return line;
}

}  // namespace

ScriptLine ReadScriptLine(const std::string& text)
{
    if (text.find_first_not_of(" \t\r") == std::string::npos) return ScriptLine();

    ScriptLine line;
    Json::Value& call = line.call;
    try {
        Json::CharReaderBuilder builder;
        Json::CharReaderBuilder::strictMode(&builder.settings_);
        std::string errors;
        const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        if (!reader->parse(text.data(), text.data() + text.size(), &call, &errors)) {
            // The line is the script's; the reader's column is kept.
            tools::JsonError error;
            if (!tools::FirstJsonError(errors, error)) return Unplayable("not JSON: " + errors);
            return Unplayable("not JSON at column " + std::to_string(error.column) + ": " + error.message);
        }
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& error) {
        if (tools::IsExhaustion(error)) throw std::bad_alloc();
        // Nesting deeper than the reader's limit.
        return Unplayable(std::string("not JSON: ") + error.what());
    }
    if (!call.isObject()) return Unplayable("a line must be one JSON object");
    if (!call.isMember("op")) return Unplayable("missing \"op\"");
    if (!call["op"].isString()) return Unplayable("field \"op\" must be a string");
    const std::string op = call["op"].asString();
    line.op = FindOp(op);
    if (!line.op) {
        std::vector<std::string> names;
        for (const Op& known : AllOps()) names.push_back(known.name);
        return Unplayable("unknown op \"" + op + "\"" + Suggestion(op, names));
    }
    try {
        RejectUnknownFields(call, line.op->fields, "");
    } catch (const ScriptError& error) {
        return Unplayable(op + ": " + error.what());
    }
    line.kind = ScriptLine::Kind::Call;
    return line;
}

}  // namespace zelk::host
