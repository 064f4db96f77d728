# The warnings every target of ours is built with, as a usage requirement that each links
# privately: a project that adds this one with add_subdirectory keeps its own flags, and
# third-party sources built inside the tree (GoogleTest) are left alone. -Werror only when
# asked (ZELK_WARNINGS_AS_ERRORS). Exported targets link it through $<BUILD_INTERFACE:...>,
# since it is not part of the package. Beyond -Wall -Wextra: conversions that may change a value
# or its sign (a long taken for an HRESULT, a length for an int), a name that hides another, and
# what ISO C and C++ do not allow.
add_library(zelk_warnings INTERFACE)
target_compile_options(zelk_warnings INTERFACE -Wall -Wextra -Wconversion -Wsign-conversion -Wshadow -Wpedantic
  $<$<BOOL:${ZELK_WARNINGS_AS_ERRORS}>:-Werror>)
