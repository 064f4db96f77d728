#include "KelvoTestSupport.h"

#include <cstdlib>

namespace kelvo::test {

// The C runtime's own copy of the environment, which getenv reads (SetEnvironmentVariable
// does not change it). An empty value removes the variable.
void SetEnvironment(const char* name, const char* value)
{
    _putenv_s(name, value ? value : "");
}

}  // namespace kelvo::test
