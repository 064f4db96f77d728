// zelk-host's command line: its options, their help and the version, read into the settings of a
// run.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace zelk::host {

struct Settings {
    bool json = false;                       // --json
    bool listOps = false;                    // --list-ops
    std::string productType;                 // --product-type
    std::vector<std::string> debugSwitches;  // --debug-switch, one name each
    std::string logDir;                      // --log-dir
    std::string tableDir;                    // --table-dir
    bool registeredServers = false;          // --registered-servers
    std::string scriptPath = "-";            // the script; "-": standard input
};

// What reading the command line came to: settings to run with, the help or the version written
// to standard output, or bad options told on standard error.
enum class OptionsRead { Settings, Printed, Refused };

class Options {
public:
    // The options, bound to settings, which must outlive them.
    explicit Options(Settings& settings);
    ~Options();
    Options(const Options&) = delete;
    Options& operator=(const Options&) = delete;

    OptionsRead Read(int argc, char** argv);

private:
    std::unique_ptr<CLI::App> m_app;
};

}  // namespace zelk::host
