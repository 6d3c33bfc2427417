// The stand-in mode engine keeps its state in its own registry key, outside the program's
// Setting key (whose changes wake the program's watcher):
//   Mode      DWORD  the current mode, kept across runs (any number a test writes is
//                    returned as it is, as faulty hardware might)
//   Ready     DWORD  the readiness code CheckLibraryReadyNow returns (default 0)
//   IgnoreSet DWORD  non-zero: SetTavMode records the call but changes nothing
//   CallLog   REG_SZ one line per call, in order: "CheckLibraryReadyNow",
//                    "GetCurrentUsageMode", "SetTavMode(<mode>)" (starts over past 256K
//                    characters)
//   OutOfRangeSets DWORD how many SetTavMode calls asked for a mode outside 0..3
//   NoCallLog DWORD  non-zero: no CallLog is kept (long runs that measure the program)
//   LoadByName REG_SZ a library file name that CheckLibraryReadyNow loads by that name alone,
//                    as an engine loads a helper of its own at run time (the process's
//                    library search decides where it comes from)
// Every SetTavMode call first sets the event kEngineSimSetModeEvent when someone has made it,
// so a process outside can tell the moment the engine was asked.
#pragma once

inline constexpr wchar_t kEngineSimKeyPath[] = L"Software\\TaviloEngineSim";
inline constexpr wchar_t kEngineSimMode[] = L"Mode";
inline constexpr wchar_t kEngineSimReady[] = L"Ready";
inline constexpr wchar_t kEngineSimIgnoreSet[] = L"IgnoreSet";
inline constexpr wchar_t kEngineSimCallLog[] = L"CallLog";
inline constexpr wchar_t kEngineSimOutOfRangeSets[] = L"OutOfRangeSets";
inline constexpr wchar_t kEngineSimNoCallLog[] = L"NoCallLog";
inline constexpr wchar_t kEngineSimLoadByName[] = L"LoadByName";
inline constexpr wchar_t kEngineSimSetModeEvent[] = L"TaviloEngineSim.SetTavMode";
