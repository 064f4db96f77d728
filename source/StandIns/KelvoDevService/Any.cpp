#include "Platform/Win32/Win32.h"

#include "kelvo/Any.h"

namespace kelvo {

// Defined here so that the class's table and type identity live in this library only, and a
// bad_any_cast thrown anywhere is caught by its type everywhere.
const char* bad_any_cast::what() const noexcept
{
    return "kelvo::bad_any_cast";
}

}  // namespace kelvo
