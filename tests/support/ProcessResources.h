// What a process holds, for leak checks that work under Wine as on Windows: Wine answers 0
// to GetGuiResources and GetProcessHandleCount, so GDI objects are counted in the process's
// GDI handle table, kernel handles by where new ones land, and memory is the private commit.
#pragma once

#include <windows.h>

#include <cstddef>

struct ProcessResources {
    size_t gdiObjects = 0;
    size_t windows = 0;          // top-level and child windows
    size_t handleHighWater = 0;  // GetProcessHandleCount where it works, else a probe
    size_t privateBytes = 0;     // PagefileUsage: the private commit
};

// `process` needs PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | PROCESS_DUP_HANDLE.
ProcessResources MeasureProcess(HANDLE process, DWORD pid);

// True when `after` is within `percent` of `before` (and never more than `slack` above it).
bool WithinPercent(size_t before, size_t after, double percent, size_t slack = 0);
