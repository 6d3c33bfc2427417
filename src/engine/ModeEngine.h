// The mode engine library: a closed component loaded at run time by its bare file name.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

inline constexpr wchar_t kEngineLibraryName[] = L"PirwenSdk.TAVDLL.dll";

using CheckLibraryReadyNowFn = int (*)();
using GetCurrentUsageModeFn = int (*)();
using SetTavModeFn = void (*)(int mode);

// Readiness codes of CheckLibraryReadyNow.
inline constexpr int kEngineReady = 0;

// Driver notice due after loading: none, string 134 (display) or string 135 (audio).
enum class DriverNotice { None = 0, Display = 1, Audio = 2 };

// What a readiness code does to the "ErrorPopUp" bookkeeping, given the value stored
// before. 0 nothing recorded, 1 a problem recorded, 2 a notice already shown.
struct ReadinessOutcome {
    DriverNotice notice = DriverNotice::None;
    int writes[2] = {0, 0}; // values written to ErrorPopUp, in order
    int writeCount = 0;
};
// Only called for a code other than kEngineReady (a ready engine reads nothing).
ReadinessOutcome EvaluateReadiness(int code, UINT errorPopUpBefore);

// A mode as the program uses it: values outside 0..3 (compared unsigned) count as 0.
constexpr int ClampMode(long long mode) {
    return static_cast<unsigned long long>(mode) > 3 ? 0 : static_cast<int>(mode);
}
// The mode after `current`: 0, 1, 2, 3 are followed by 1, 2, 3, 0.
constexpr int NextMode(int current) { return (ClampMode(current) + 1) % 4; }

// Where the engine library is looked for, in order: the program's folder, the system
// folder, the Windows folder, then every absolute folder on PATH. The current directory is
// never among them, and neither is a relative PATH entry (which would resolve against it).
std::vector<std::wstring> EngineSearchPaths(std::wstring_view programDir,
                                            std::wstring_view systemDir,
                                            std::wstring_view windowsDir,
                                            std::wstring_view pathVariable,
                                            std::wstring_view fileName);
// Loads the engine library from the first of those places that holds it; null if none does.
HMODULE LoadEngineLibrary();
