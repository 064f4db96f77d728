#include "common/StartupGuard.h"

// Before CLI11's static objects, which allocate before main. This is the one file that includes
// CLI11.
static const zelk::tools::StartupGuard s_startupGuard("zelk-host");

#include "Options.h"

#include <CLI/CLI.hpp>

namespace zelk::host {

Options::Options(Settings& settings)
    : m_app(std::make_unique<CLI::App>("zelk-host: plays a session script of ZelkClient calls and prints every effect"))
{
    CLI::App& app = *m_app;
    // A script path may start with a slash; it is never an option.
    app.allow_windows_style_options(false);
    app.set_version_flag("--version", std::string("zelk-host ") + ZELK_VERSION_TEXT);
    app.add_flag("--json", settings.json, "one JSON object a line for every effect");
    app.add_option("--product-type", settings.productType, "the behaviour configuration's ProductType record");
    // One name per occurrence, so that a script path after it stays the script.
    app.add_option("--debug-switch", settings.debugSwitches, "turn this platform debug switch on (repeatable)")
        ->allow_extra_args(false);
    app.add_option("--log-dir", settings.logDir, "the platform library's log folder (host log, journal log)");
    app.add_option("--table-dir", settings.tableDir,
                   "the folder of the action table a registered product names by a relative name, or by none "
                   "(default: zelk-host's own)");
    app.add_flag("--registered-servers", settings.registeredServers,
                 "register no server stand-in: play against the servers the registry holds");
    app.add_flag("--list-ops", settings.listOps, "print every op of a script line with its fields and their types");
    app.add_option("script", settings.scriptPath, "JSON Lines session script; - or absent: standard input");
    app.footer("Each script line is one call, such as {\"op\": \"LogAction\", \"name\": \"Open\", \"group\": \"File\"};\n"
               "zelk-host --list-ops prints every op with its fields.\n"
               "Exit status: 0 every line played, 1 a line was reported and skipped,\n"
               "2 bad options, an unreadable script, a failed write to standard output\n"
               "or a failure of zelk-host's own (such as memory running out).\n");
}

Options::~Options() = default;

OptionsRead Options::Read(int argc, char** argv)
{
    try {
        m_app->parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return m_app->exit(error) == 0 ? OptionsRead::Printed : OptionsRead::Refused;
    }
    return OptionsRead::Settings;
}

}  // namespace zelk::host
