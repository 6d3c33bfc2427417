#include "support/ProcessResources.h"

#include <psapi.h>
#include <winternl.h>

#include <algorithm>
#include <vector>

namespace {

#pragma pack(push, 1)
struct GdiEntry { // the 64-bit layout of an entry of the GDI handle table
    UINT64 object;
    USHORT processId;
    USHORT count;
    USHORT unique;
    UCHAR type;
    UCHAR flags;
    UINT64 user;
};
#pragma pack(pop)
static_assert(sizeof(GdiEntry) == 24);
constexpr size_t kGdiTableEntries = 0x10000;
constexpr size_t kGdiTableOffsetInPeb = 0xF8; // PEB.GdiSharedHandleTable on x64

using QueryProcess = NTSTATUS(NTAPI*)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);

size_t CountGdiObjects(HANDLE process, DWORD pid) {
    auto query = reinterpret_cast<QueryProcess>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
    PROCESS_BASIC_INFORMATION basic{};
    if (query == nullptr || query(process, ProcessBasicInformation, &basic, sizeof(basic), nullptr) != 0)
        return 0;
    UINT64 table = 0;
    SIZE_T got = 0;
    if (!::ReadProcessMemory(process, reinterpret_cast<BYTE*>(basic.PebBaseAddress) + kGdiTableOffsetInPeb,
                             &table, sizeof(table), &got) ||
        table == 0)
        return 0;
    std::vector<GdiEntry> entries(kGdiTableEntries);
    if (!::ReadProcessMemory(process, reinterpret_cast<const void*>(table), entries.data(),
                             entries.size() * sizeof(GdiEntry), &got))
        return 0;
    // Windows keeps one table for all processes, each entry naming its owner; Wine keeps one
    // per process and names no owner.
    return static_cast<size_t>(std::count_if(entries.begin(), entries.end(), [&](const GdiEntry& e) {
        return e.type != 0 && (e.processId == static_cast<USHORT>(pid) || e.processId == 0);
    }));
}

struct WindowCount {
    DWORD pid;
    size_t count = 0;
};

BOOL CALLBACK CountChild(HWND, LPARAM param) {
    ++reinterpret_cast<WindowCount*>(param)->count;
    return TRUE;
}

BOOL CALLBACK CountTopLevel(HWND hwnd, LPARAM param) {
    auto* windows = reinterpret_cast<WindowCount*>(param);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(hwnd, &owner);
    if (owner == windows->pid) {
        ++windows->count;
        ::EnumChildWindows(hwnd, CountChild, param);
    }
    return TRUE;
}

size_t HandleHighWater(HANDLE process) {
    DWORD count = 0;
    if (::GetProcessHandleCount(process, &count) && count != 0)
        return count;
    // New handles take the lowest free slots: leaked ones push them up.
    std::vector<HANDLE> probes;
    size_t highest = 0;
    for (int i = 0; i < 16; ++i) {
        HANDLE copy = nullptr;
        if (::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentProcess(), process, &copy, 0,
                              FALSE, DUPLICATE_SAME_ACCESS)) {
            probes.push_back(copy);
            highest = std::max(highest, reinterpret_cast<size_t>(copy) / 4);
        }
    }
    // Closed in the process they were put into, by taking them back.
    for (HANDLE copy : probes) {
        HANDLE back = nullptr;
        if (::DuplicateHandle(process, copy, ::GetCurrentProcess(), &back, 0, FALSE,
                              DUPLICATE_CLOSE_SOURCE | DUPLICATE_SAME_ACCESS))
            ::CloseHandle(back);
    }
    return highest;
}

} // namespace

ProcessResources MeasureProcess(HANDLE process, DWORD pid) {
    ProcessResources r;
    r.gdiObjects = CountGdiObjects(process, pid);
    WindowCount windows{pid};
    ::EnumWindows(CountTopLevel, reinterpret_cast<LPARAM>(&windows));
    r.windows = windows.count;
    r.handleHighWater = HandleHighWater(process);
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof(memory);
    if (::GetProcessMemoryInfo(process, &memory, sizeof(memory)))
        r.privateBytes = memory.PagefileUsage;
    return r;
}

bool WithinPercent(size_t before, size_t after, double percent, size_t slack) {
    if (after <= before)
        return true;
    const double allowed = static_cast<double>(before) * percent / 100.0;
    return static_cast<double>(after - before) <= std::max(allowed, static_cast<double>(slack));
}
