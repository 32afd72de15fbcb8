#pragma once

// PAVLET_API marks what the shared library exports; everything else in it is hidden.
#if !defined(_WIN32)
#define PAVLET_API __attribute__((visibility("default")))
#elif defined(PAVLET_BUILDING_LIBRARY)
#define PAVLET_API __declspec(dllexport)
#else
#define PAVLET_API __declspec(dllimport)
#endif

// Exported only so that the project's tests, fuzzers and benchmarks can reach it. Not for hosts.
#define PAVLET_INTERNAL_API PAVLET_API
