// Where the program keeps its settings: the profile store's sections under
// HKEY_CURRENT_USER\Software\Pirwen\Tavilo, and two machine-wide values.
#pragma once

#include <windows.h>

namespace settings {

inline constexpr wchar_t kCompanyKey[] = L"Pirwen";
inline constexpr wchar_t kAppName[] = L"Tavilo";

inline constexpr wchar_t kSectionSetting[] = L"Setting";
inline constexpr wchar_t kAutoStart[] = L"AutoStart";
inline constexpr int kAutoStartDefault = 1;
inline constexpr wchar_t kMode[] = L"Mode";
inline constexpr wchar_t kErrorPopUp[] = L"ErrorPopUp";
inline constexpr int kErrorPopUpDefault = 0;

// The Setting section by its full path, for readers outside the profile store. Must match
// the root the profile store builds from kCompanyKey and kAppName.
inline constexpr wchar_t kSettingKeyPath[] = L"Software\\Pirwen\\Tavilo\\Setting";

// HKEY_LOCAL_MACHINE, native view.
inline constexpr wchar_t kInstallKeyPath[] = L"Software\\Pirwen\\Tavilo";
inline constexpr wchar_t kInstallDir[] = L"InstallDir";
inline constexpr wchar_t kFbKeyPath[] = L"SYSTEM\\CurrentControlSet\\services\\FB";
inline constexpr wchar_t kFbBoot[] = L"FBBOOT";

} // namespace settings

// True while the boot-time marker FBBOOT exists with at most 4 bytes of data and its key
// opens for reading and writing (so not for a user without elevation). Creates nothing.
bool HasFBBootMarker();
