// Fails the Nth allocation of whole host sessions, for a spread of N over each session, every
// run a program of its own under a time limit: zelk-host playing every op, and a host in C
// through the C interface. Each run must end as the tool promises: exit 0 with every effect
// shown, or a stated failure (exit 1: a line or call reported; exit 2: the tool could not go on),
// never a cut line, a signal or a hang. Linux, plain build only: the failing allocator is
// preloaded into the program (FailAllocation.c), which the sanitizers and Wine do not allow.
#include "StrictJson.h"
#include "TempFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace zelk {
namespace {

constexpr int kHang = -1000;
constexpr unsigned kSecondsPerRun = 10;
// About a minute of CI time for both sessions together: every one of the first allocations
// (options, set-up) and of the last (the session's end), an even spread over the rest.
constexpr long kAllEarly = 150;
constexpr long kAllLate = 100;
constexpr long kSpread = 2500;

struct ChildRun {
    int status = kHang;  // exit code, or -signal, or kHang
    std::string out;
    std::string err;
};

std::string ReadAll(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs program with a fixed, small environment (the counts then hold from run to run), the
// failing allocator preloaded and standard input from /dev/null.
ChildRun RunFailing(const test::TempFolder& folder, const std::vector<std::string>& argv, long failAt, bool count,
                    bool fromLoad)
{
    const std::string out = (folder.Path() / "out").string();
    const std::string err = (folder.Path() / "err").string();
    std::vector<std::string> environment = {
        "LD_PRELOAD=" ZELK_FAIL_ALLOCATION_LIBRARY,
        "ZELK_FAIL_ALLOCATION=" + std::to_string(failAt),
        "KELVO_LOG_DIR=" + (folder.Path() / "logs").string(),
    };
    if (count) environment.push_back("ZELK_ALLOCATION_COUNT=" + (folder.Path() / "count").string());
    // Counted from the program's load: its static objects and its libraries' too.
    if (fromLoad) environment.push_back("ZELK_FAIL_FROM_LOAD=1");
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<char*> env;
    for (const std::string& entry : environment) env.push_back(const_cast<char*>(entry.c_str()));
    env.push_back(nullptr);

    const pid_t child = fork();
    if (child == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || o < 0 || e < 0 || dup2(in, 0) < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(127);
        alarm(kSecondsPerRun);  // kept across exec: a hang ends in SIGALRM
        execve(args[0], args.data(), env.data());
        _exit(127);
    }
    ChildRun run;
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status) == SIGALRM ? kHang : -WTERMSIG(status);
    run.out = ReadAll(out);
    run.err = ReadAll(err);
    return run;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The process id shows in the crash record's file names.
std::string WithoutProcessId(const std::string& line)
{
    static const std::regex processId("wobry\\.[0-9]+\\.");
    return std::regex_replace(line, processId, "wobry.PID.");
}

std::string Describe(long n, const ChildRun& run)
{
    const std::string how = run.status == kHang ? "a hang"
                            : run.status < 0    ? "signal " + std::to_string(-run.status)
                                                : "exit " + std::to_string(run.status);
    return "allocation " + std::to_string(n) + ": " + how + "\nstdout:\n" + run.out + "stderr:\n" + run.err;
}

// The points to fail, in order: every one of the first and of the last, an even spread between.
std::vector<long> Points(long count)
{
    std::set<long> points;
    for (long n = 1; n <= std::min(count, kAllEarly); ++n) points.insert(n);
    for (long n = std::max(1L, count - kAllLate + 1); n <= count; ++n) points.insert(n);
    const long step = std::max(1L, count / kSpread);
    for (long n = kAllEarly + step; n < count; n += step) points.insert(n);
    return {points.begin(), points.end()};
}

// What a run with a failed allocation left, against the output lines of the session without
// one; empty when the run ended as the tool promises.
using ProblemOf = std::string (*)(const ChildRun& run, const std::vector<std::string>& reference);

class SessionSweep : public ::testing::Test {
protected:
    // Plays the session once without a failure (it must exit 0 and allocate at least
    // minimumCount times), then once for each point to fail, each run judged by problemOf.
    void Sweep(const char* session, const std::vector<std::string>& argv, long minimumCount, ProblemOf problemOf,
               bool fromLoad = false)
    {
        const ChildRun reference = RunFailing(m_folder, argv, 0, true, fromLoad);
        ASSERT_EQ(0, reference.status) << Describe(0, reference);
        const std::string counted = ReadAll(m_folder.Path() / "count");
        const long count = counted.empty() ? 0 : std::stol(counted);
        ASSERT_GT(count, minimumCount) << "the counter must see the session's allocations";
        const std::vector<std::string> referenceLines = Lines(reference.out);
        ASSERT_EQ("", problemOf(reference, referenceLines));
        std::printf("%s: %ld allocations\n", session, count);

        int failures = 0;
        int changed = 0;
        for (const long n : Points(count)) {
            const ChildRun run = RunFailing(m_folder, argv, n, false, fromLoad);
            const std::string problem = problemOf(run, referenceLines);
            if (!problem.empty() && ++failures <= 5) ADD_FAILURE() << problem << "\n" << Describe(n, run);
            if (run.status != reference.status || run.out != reference.out) ++changed;
        }
        EXPECT_EQ(0, failures);
        EXPECT_GT(changed, 0) << "no failed allocation changed the run: the allocations did not fail";
    }

    test::TempFolder m_folder;
};

// What an Nth-allocation failure may leave of a zelk-host --json session, against the output of
// the session without one.
std::string HostRunProblem(const ChildRun& run, const std::vector<std::string>& reference)
{
    if (run.status != 0 && run.status != 1 && run.status != 2) return "not exit 0, 1 or 2";
    if (!run.out.empty() && run.out.back() != '\n') return "the last line is cut";
    const std::vector<std::string> lines = Lines(run.out);
    bool lineReported = false;
    for (const std::string& line : lines) {
        const std::string error = test::StrictJsonError(line);
        if (!error.empty()) return "a line is not JSON (" + error + "): " + line;
        lineReported = lineReported || line.rfind("{\"error\":", 0) == 0;
    }
    if (run.status == 2 && run.err.find("zelk-host: ") == std::string::npos) return "exit 2 without a word on stderr";
    if (run.status == 1 && !lineReported) return "exit 1 without a line reported";
    if (run.status != 0) return {};
    // Exit 0: every effect shown. Up to the first sign that the library met the failure and
    // went on (its handler's "Out_Of_Memory" or warning, a table it could not load, a call that
    // answered otherwise, false or not done) the output is the reference's; after it the effects may differ, but
    // every line that had a result still has one.
    // A call's own line: its result, the call alone, or the library's word that it was not done.
    // What else the library told of it (sent, left out, ...) follows the path the library took.
    static const std::regex result("^\\{\"line\":([0-9]+),\"op\":\"([^\"]+)\"(,\"outcome\":\"([^\"]+)\")?");
    const auto resultOf = [](const std::string& line) {
        std::smatch match;
        if (!std::regex_search(line, match, result) || (match[4].matched && match[4].str() != "not done"))
            return std::string();
        return match[1].str() + " " + match[2].str();
    };
    std::map<std::string, std::string> referenceResults;
    for (const std::string& line : reference) {
        if (!resultOf(line).empty()) referenceResults[resultOf(line)] = line;
    }
    std::size_t i = 0;
    for (; i < lines.size(); ++i) {
        if (lines[i].rfind("{\"log\":\"Out_Of_Memory\"", 0) == 0) break;
        if (lines[i].find("we couldn't load the action table") != std::string::npos) break;
        if (lines[i].rfind("{\"warning\":", 0) == 0 && lines[i].find("ZelkClientNewHandler") != std::string::npos) break;
        // A call that answered false says it did not do its work.
        const auto answered = referenceResults.find(resultOf(lines[i]));
        if (answered != referenceResults.end() &&
            (answered->second != lines[i] || lines[i].find("\"result\":false}") != std::string::npos ||
             lines[i].find("\"outcome\":\"not done\"") != std::string::npos))
            break;
        if (i >= reference.size() || WithoutProcessId(lines[i]) != WithoutProcessId(reference[i]))
            return "exit 0, but line " + std::to_string(i + 1) + " differs from the session without a failure: " +
                   lines[i] + "\nwhere it showed: " + (i < reference.size() ? reference[i] : "nothing");
    }
    if (i == lines.size() && lines.size() != reference.size()) return "exit 0, but effects are missing";
    std::set<std::string> results;
    for (const std::string& line : lines) results.insert(resultOf(line));
    for (const std::string& line : reference) {
        if (!resultOf(line).empty() && !results.count(resultOf(line)))
            return "exit 0, but the result of line " + resultOf(line) + " is missing";
    }
    return {};
}

TEST_F(SessionSweep, ZelkHostEndsWholeOrSaysWhyAtEveryFailedAllocation)
{
    Sweep("zelk-host session",
          {ZELK_HOST_PROGRAM, "--json", "--product-type", "FamilyEditor", ZELK_EVERY_OP_SCRIPT}, 1000,
          HostRunProblem);
}

// A run of the C host: exit 0 (every status as expected) or 1 with the status that was not, and
// a transcript of whole records that the session without a failure also has, in its order.
std::string CHostRunProblem(const ChildRun& run, const std::vector<std::string>& reference)
{
    if (run.status != 0 && run.status != 1) return "not exit 0 or 1";
    if (run.status == 1) return run.err.empty() ? "exit 1 without a word on stderr" : std::string();
    std::size_t at = 0;
    for (const std::string& line : Lines(run.out)) {
        const std::string comparable = WithoutProcessId(line);
        while (at < reference.size() && WithoutProcessId(reference[at]) != comparable) ++at;
        if (at == reference.size()) return "exit 0, but a record is not the session's: " + line;
        ++at;
    }
    return {};
}

TEST_F(SessionSweep, AHostInCEndsWholeOrSaysWhyAtEveryFailedAllocation)
{
    Sweep("C host session", {ZELK_C_SESSION_PROGRAM}, 100, CHostRunProblem);
}

}  // namespace
}  // namespace zelk

namespace zelk {
namespace {

// A run of the host that loads the library late: loaded, played and unloaded (exit 0), or no
// library from the loader (exit 3); never an abort at load, a signal or a hang, and the defaults
// that the load could not make are those the server receives all the same. glibc's loader ends
// the process itself (exit 127, "out of memory") when it cannot allocate its table of the C++
// runtime's unique symbols while it binds the library: its own failure, not the library's.
std::string LoadRunProblem(const ChildRun& run, const std::vector<std::string>& reference)
{
    if (run.status == 3) return {};
    if (run.status == 127 && run.err == "out of memory\n") return {};
    if (run.status != 0) return "not exit 0 or 3";
    const std::vector<std::string> lines = Lines(run.out);
    static const std::regex answered("^version (0 B1|-3 ), start (0|1|-3), log (0|1|-3|-4)$");
    if (lines.empty() || !std::regex_match(lines[0], answered)) return "the calls answered otherwise: " + run.out;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const bool init = lines[i].find(" Init(") != std::string::npos;
        const bool event = lines[i].find(" LogEvent(") != std::string::npos;
        if ((init || event) && std::find(reference.begin(), reference.end(), lines[i]) == reference.end())
            return "the server received what the session without a failure did not: " + lines[i];
    }
    return {};
}

TEST_F(SessionSweep, LoadingTheLibraryNeverAbortsTheHost)
{
    Sweep("the library's load", {ZELK_LOAD_LIBRARY_PROGRAM, ZELK_CLIENT_LIBRARY, ZELK_TRACKING_STANDIN_LIBRARY}, 20,
          LoadRunProblem);
}

// A tool's start, from its load on (the static objects of its libraries and its own, CLI11's
// among them): it prints its version (exit 0), or ends with one line naming itself (exit 2);
// never an abort.
std::string StartRunProblem(const ChildRun& run, const std::vector<std::string>& reference)
{
    if (run.status == 0) return run.out == reference.front() + "\n" ? std::string() : "exit 0 without the version";
    if (run.status != 2) return "not exit 0 or 2";
    const std::string program = reference.front().substr(0, reference.front().find(' '));
    if (run.err.rfind(program + ": ", 0) != 0 || run.err.find('\n') != run.err.size() - 1)
        return "exit 2 without one line naming the tool";
    return {};
}

TEST_F(SessionSweep, AToolsStartNeverAborts)
{
    for (const char* tool : {ZELK_HOST_PROGRAM, ZELK_TABLE_PROGRAM}) {
        SCOPED_TRACE(tool);
        Sweep("a tool's start", {tool, "--version"}, 20, StartRunProblem, true);
    }
}

}  // namespace
}  // namespace zelk
