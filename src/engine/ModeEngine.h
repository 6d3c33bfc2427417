// The mode engine library: a closed component loaded at run time by its bare file name.
#pragma once

#include <windows.h>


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

// Loads the engine library from the program's own folder, else from the system folder, and
// its own dependencies from the same two places; never from PATH, the current folder or
// anywhere else. Null when it is in neither.
HMODULE LoadEngineLibrary();
