/*
 * Sets an environment variable for the tests, or removes it on null.
 */
#include "KelvoTestSupport.h"

#include <cstdlib>

namespace kelvo::test {

void SetEnvironment(const char* name, const char* value)
{
    if (value) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
}

}  // namespace kelvo::test
