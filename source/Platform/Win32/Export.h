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

// A thread-local variable of a shared library that a host loads late (dlopen) is otherwise made
// at its first use on each thread, and the loader ends the process when that allocation fails;
// with this it is placed when the library loads, where a failure fails the load instead. ELF only.
#if defined(__ELF__)
#  define ZELK_TLS_AT_LOAD __attribute__((tls_model("initial-exec")))
#else
#  define ZELK_TLS_AT_LOAD
#endif
