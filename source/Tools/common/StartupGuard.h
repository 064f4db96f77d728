// How a tool ends when an exception escapes where nothing can catch it: a static object of a
// dependency that fails before main (for want of memory, as CLI11's validators can), or an
// exception that leaves a function that must not throw. One line on standard error, written
// without allocating, and exit status 2: never an abort.
//
// Define the one StartupGuard in the file that includes CLI11, above the includes whose headers
// define static objects (CLI11's): objects of one file are made in the order they are defined.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

namespace zelk::tools {

class StartupGuard {
public:
    // program: the tool's name, a text that lives for ever.
    explicit StartupGuard(const char* program) noexcept
    {
        s_program = program;
        std::set_terminate(&End);
    }

private:
    [[noreturn]] static void End() noexcept
    {
        const char* why = "an unexpected failure";
        // The exception that ended the program, if one did: rethrown to learn its type, which
        // allocates nothing.
        if (std::current_exception()) {
            try {
                throw;
            } catch (const std::bad_alloc&) {
                why = "out of memory";
            } catch (...) {
            }
        }
        std::fputs(s_program, stderr);
        std::fputs(": ", stderr);
        std::fputs(why, stderr);
        std::fputs(": it cannot go on\n", stderr);
        std::fflush(stderr);
        std::_Exit(2);
    }

    static inline const char* s_program = "";
};

}  // namespace zelk::tools
