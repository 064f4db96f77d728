// Symbol export and import for the shared libraries of this project. Each library defines its
// own API macro from these two, switched by a definition that only its own build sets.
#pragma once

#if defined(_WIN32)
#  define ZELK_DLL_EXPORT __declspec(dllexport)
#  define ZELK_DLL_IMPORT __declspec(dllimport)
#else
#  define ZELK_DLL_EXPORT __attribute__((visibility("default")))
#  define ZELK_DLL_IMPORT __attribute__((visibility("default")))
#endif

// The calls of this folder's own (ProgID mapping, debugger output, standard output): a static
// library on Windows, part of the stand-in's shared library elsewhere.
#if defined(_WIN32)
#  define ZELK_PLATFORM_API
#else
#  define ZELK_PLATFORM_API ZELK_DLL_EXPORT
#endif
