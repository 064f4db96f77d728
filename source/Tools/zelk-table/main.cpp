// zelk-table: checks an action table before it ships, answers what the library would record
// for an action, and turns the miss diagnostics of host logs into the entries to add. It reads
// tables with the library's own loader and lookups.
#include "Platform/Win32/Win32.h"

#include "common/StartupGuard.h"

// Before CLI11's static objects, which allocate before main.
static const zelk::tools::StartupGuard s_startupGuard("zelk-table");

#include "TableTool.h"
#include "common/Exhaustion.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <iostream>
#include <string>
#include <vector>

namespace {

// Whatever went to standard output must have reached it whole.
int Flushed(int status)
{
    errno = 0;
    std::cout.flush();
    if (std::cout) return status;
    std::cerr << "zelk-table: cannot write to standard output: "
              << (errno != 0 ? std::strerror(errno) : "the write failed") << "\n";
    return 2;
}

// What lookup lacks or has too much of, by the names its usage gives them.
std::string LookupArgumentsProblem(std::size_t given, bool remap)
{
    const std::size_t wanted = remap ? 1 : 2;
    if (given > wanted) return "too many arguments";
    if (remap) return "INTERNAL_NAME is missing";
    return given == 0 ? "NAME and GROUP are missing" : "GROUP is missing";
}

int Run(int argc, char** argv)
{
    CLI::App app{"zelk-table: checks ZelkClient action tables and the host logs' table misses"};
    app.allow_windows_style_options(false);
    app.set_version_flag("--version", std::string("zelk-table ") + ZELK_VERSION_TEXT);
    app.require_subcommand(1);
    app.footer("A FILE or LOGFILE of - is standard input.\n"
               "Exit status: 0 clean, 1 warnings (or misses) only, 2 errors: a table the library cannot use,\n"
               "a file that cannot be read, bad options or a failed write to standard output.\n");

    bool json = false;
    std::vector<std::string> files;
    CLI::App* check = app.add_subcommand("check", "report every error and warning of each table");
    check->add_flag("--json", json, "one JSON object a finding, then one summary object a file");
    check->add_option("FILE", files, "action table files")->required();

    bool remap = false;
    std::string table;
    std::vector<std::string> action;
    CLI::App* lookup = app.add_subcommand(
        "lookup", "print what LogAction records for NAME GROUP (or, with --remap, for INTERNAL_NAME), or its diagnostic");
    lookup->add_flag("--remap", remap, "look INTERNAL_NAME up in \"remap_items\"");
    lookup->add_option("FILE", table, "action table file")->required();
    lookup->add_option("NAME GROUP", action, "NAME GROUP, or with --remap INTERNAL_NAME");

    CLI::App* misses = app.add_subcommand("misses", "count the table misses of host logs and print the entries to add");
    misses->add_flag("--json", json, "one JSON object a missing action");
    misses->add_option("LOGFILE", files, "host log files")->required();

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int code = app.exit(error);
        return Flushed(code == 0 ? 0 : 2);
    }
    if (lookup->parsed() && action.size() != (remap ? 1u : 2u)) {
        std::cerr << "zelk-table lookup: " << LookupArgumentsProblem(action.size(), remap) << " (usage: zelk-table lookup "
                  << (remap ? "--remap FILE INTERNAL_NAME" : "FILE NAME GROUP") << ")\n";
        return 2;
    }

    int status = 0;
    if (check->parsed()) {
        status = zelk::table::RunCheck(files, json, std::cout);
    } else if (lookup->parsed()) {
        status = zelk::table::RunLookup(table, action[0], remap ? std::string() : action[1], remap, std::cout, std::cerr);
    } else {
        status = zelk::table::RunMisses(files, json, std::cout, std::cerr);
    }
    return Flushed(status);
}

}  // namespace

int main(int argc, char** argv)
{
    // A failed allocation ends the run with what was printed whole and a word on the reason.
    try {
        return Run(argc, argv);
    } catch (const std::exception& exception) {
        if (zelk::tools::IsExhaustion(exception)) {
            std::fputs("zelk-table: out of memory\n", stderr);
            std::cout.flush();
            return 2;
        }
        std::fputs("zelk-table: ", stderr);
        std::fputs(exception.what(), stderr);
        std::fputs("\n", stderr);
    }
    std::cout.flush();
    return 2;
}
