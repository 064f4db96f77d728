// Whether an exception means that memory ran out: std::bad_alloc, or JsonCpp's runtime error for
// a string copy it could not allocate (it allocates those with malloc and reports a null as an
// error of its own). The tools report either as running out of memory, never as bad input.
#pragma once

#include <cstring>
#include <exception>
#include <new>

namespace zelk::tools {

inline bool IsExhaustion(const std::exception& exception) noexcept
{
    return dynamic_cast<const std::bad_alloc*>(&exception) != nullptr ||
           std::strstr(exception.what(), "Failed to allocate") != nullptr;
}

}  // namespace zelk::tools
