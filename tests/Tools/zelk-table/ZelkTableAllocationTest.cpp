// Fails the Nth heap allocation of zelk-table's check and misses with --json, for every N up to the
// run's count, each in a child process of its own: every line written is a whole JSON object, and
// the run either prints exactly what it prints without the failure, states the failure (exit 2
// with the reason), or raises std::bad_alloc (which zelk-table turns into a word and exit 2).
// POSIX only: every run needs a fresh copy of the process-wide state, which fork gives.
#include "Platform/Win32/Win32.h"

#include "CountingAllocator.h"
#include "TableTool.h"
#include "TempFiles.h"
#include "kelvo/StringUtil.h"

#include <json/json.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <new>
#include <sstream>
#include <ostream>
#include <streambuf>
#include <string>
#include <sys/wait.h>
#include <unistd.h>


namespace zelk::table {
namespace {

// Standard output as the tool has it, without a heap: a fixed buffer.
class FixedBuffer : public std::streambuf {
public:
    FixedBuffer() { setp(m_text, m_text + sizeof m_text); }
    std::string Text() const { return std::string(pbase(), pptr()); }

private:
    char m_text[1 << 16];
};

// What one run gave: its status (or 3 for a std::bad_alloc that reached the caller), then its output.
struct Outcome {
    int status = -1;
    std::string output;
};

// The command swept: check of two tables, or misses of a host log.
enum class Command { Check, Misses };

class ZelkTableAllocationSweep : public ::testing::TestWithParam<Command> {
protected:
    void SetUp() override
    {
        m_log = kelvo::StringUtil::ToString(m_folder.Write(
            "host.log", "noise\nWhen log by ZelkClient, we didn't find fnCode of {name:\"Roof\", group: \"Draw\"}.\n"
                        "When log by ZelkClient, we tried to replace \"cmd.x\" but not find candidate item in lookup table.\n"));
        m_table = kelvo::StringUtil::ToString(m_folder.Write(
            "table.json", "// a comment\n{\"items\": [{\"name\": \"Open\", \"group\": \"File\", \"code\": 1},\n"
                          "  {\"Name\": \"Open\", \"group\": \"File\", \"code\": 07}],\n \"remap_items\": []} tail"));
    }

    // The run in a child, its Nth allocation failing (0: none); the child reports through a pipe.
    Outcome RunChild(long failAt, long* allocations = nullptr)
    {
        int fds[2];
        if (pipe(fds) != 0) return {};
        const pid_t child = fork();
        if (child == 0) {
            close(fds[0]);
            alarm(10);  // a hang ends in SIGALRM
            FixedBuffer buffer;
            FixedBuffer errors;  // what goes to standard error need not be JSON
            std::ostream out(&buffer);
            std::ostream err(&errors);
            const std::vector<std::string> tables{m_table, m_table};
            const std::vector<std::string> logs{m_log, m_log};
            int status = 0;
            test::g_failAllocation = failAt;
            test::g_countAllocations = true;
            try {
                status = GetParam() == Command::Check ? RunCheck(tables, true, out) : RunMisses(logs, true, out, err);
            } catch (const std::bad_alloc&) {
                status = 3;
            }
            test::g_countAllocations = false;
            const std::string text = buffer.Text();
            const long count = test::g_allocations;
            (void)!write(fds[1], &count, sizeof count);
            (void)!write(fds[1], &status, sizeof status);
            (void)!write(fds[1], text.data(), text.size());
            std::_Exit(0);
        }
        close(fds[1]);
        Outcome run;
        long count = 0;
        if (read(fds[0], &count, sizeof count) == static_cast<ssize_t>(sizeof count) &&
            read(fds[0], &run.status, sizeof run.status) == static_cast<ssize_t>(sizeof run.status)) {
            char chunk[4096];
            for (ssize_t got; (got = read(fds[0], chunk, sizeof chunk)) > 0;) run.output.append(chunk, static_cast<std::size_t>(got));
        }
        close(fds[0]);
        int wait = 0;
        if (child < 0 || waitpid(child, &wait, 0) != child || !WIFEXITED(wait)) run.status = -1;
        if (allocations) *allocations = count;
        return run;
    }

    test::TempFolder m_folder;
    std::string m_table;
    std::string m_log;
};

// Every line a whole JSON object, and nothing after the last line feed.
std::string NotWholeJson(const std::string& output)
{
    std::size_t start = 0;
    while (start < output.size()) {
        const std::size_t end = output.find('\n', start);
        if (end == std::string::npos) return "a line without its line feed: " + output.substr(start);
        const std::string line = output.substr(start, end - start);
        Json::Value value;
        Json::CharReaderBuilder builder;
        std::string errors;
        std::istringstream in(line);
        if (!Json::parseFromStream(builder, in, &value, &errors) || !value.isObject()) return "not one JSON object: " + line;
        start = end + 1;
    }
    return "";
}

TEST_P(ZelkTableAllocationSweep, EveryLineIsWholeJsonAndAFailureIsStated)
{
    long count = 0;
    const Outcome whole = RunChild(0, &count);
    ASSERT_EQ(1, whole.status) << whole.output;
    ASSERT_EQ("", NotWholeJson(whole.output));
    ASSERT_GT(count, 100) << "the run allocates; the counter must see it";
    std::printf("allocations of the run: %ld\n", count);

    int failures = 0;
    for (long n = 1; n <= count && failures < 5; ++n) {
        const Outcome run = RunChild(n);
        std::string problem = NotWholeJson(run.output);
        if (run.status < 0) {
            problem = "the child crashed or hung";
        } else if (problem.empty() && run.status != 3 && run.output != whole.output &&
                   !(run.status == 2 && run.output.find("bad_alloc") != std::string::npos)) {
            problem = "exit " + std::to_string(run.status) + " with other output than the whole run's, no failure stated";
        }
        if (!problem.empty()) {
            ++failures;
            ADD_FAILURE() << "allocation " << n << " of " << count << ": " << problem << "\n" << run.output;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, ZelkTableAllocationSweep, ::testing::Values(Command::Check, Command::Misses),
                         [](const ::testing::TestParamInfo<Command>& tested) {
                             return tested.param == Command::Check ? "Check" : "Misses";
                         });

}  // namespace
}  // namespace zelk::table
