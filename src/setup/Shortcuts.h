// Start-menu and taskbar shortcut maintenance for the installer's switches. Every operation
// reports success and ignores failures one by one, as the installer does not look.
//
// Uninstall runs with an administrator's rights over every user's profile, while each
// profile's folders are writable by that user. So nothing here follows a reparse point
// (junction or symbolic link) on the paths it works on: a folder or file that is one is
// skipped, the folders above what is deleted are held open so they cannot be swapped for one
// meanwhile, and files and folders are deleted through handles opened without following.
#pragma once

#include "safety/HeldFolder.h"

#include <string>
#include <vector>

// Deletes every user's pinned "Tavilo.lnk". Only the one in this user's own profile, owned by
// this user, is first unpinned through the shell, and only in a run of the user's own rights:
// the shell would start whatever a file of someone else's says, with the rights of this run.
bool UnpinTaskbarShortcuts();
// Unpins, then deletes every user's Start-menu shortcuts and their now empty folders.
bool RemoveAllUserShortcuts();
// Deletes the current user's Start-menu shortcuts before a new one is made.
bool DeleteStartMenuShortcuts();
// Makes the current user's Start-menu shortcut to "<InstallDir>\TaviloStudio.exe -start".
bool CreateStartMenuShortcut();

// Why the last CreateStartMenuShortcut made no shortcut. Tests only.
enum class ShortcutRefusal {
    None,                 // the shortcut was written
    NoFolder,             // the folders could not be made or held
    NotCreated,           // no new file could be made under the name
    NotAPlainFile,        // the new file is a folder or a reparse point
    OutsideTheHeldFolder, // the new file is not in the held folder
    WriteFailed,
};
ShortcutRefusal LastShortcutRefusalForTesting();

// Where a shell verb leaves the process. Tests put a recorder here.
using ShellVerbFn = void (*)(const wchar_t* verb, const wchar_t* path);
ShellVerbFn SetShellVerbForTesting(ShellVerbFn fn);
// Called by CreateStartMenuShortcut between its checks of the folders (held from Programs
// down, given here) and the write of the shortcut, where a race would strike. Tests only.
using ShortcutSaveHookFn = void (*)(const std::vector<std::wstring>& heldFolders);
ShortcutSaveHookFn SetBeforeShortcutSaveForTesting(ShortcutSaveHookFn fn);

// The profiles' root, fixed as the installer expects it.
inline constexpr wchar_t kUsersRoot[] = L"c:\\Users";
inline constexpr wchar_t kProgramsTail[] =
    L"AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs";
inline constexpr wchar_t kProductTail[] =
    L"AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Pirwen\\Tavilo";
inline constexpr wchar_t kMakerTail[] =
    L"AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Pirwen";
inline constexpr wchar_t kPinnedTail[] =
    L"AppData\\Roaming\\Microsoft\\Internet Explorer\\Quick Launch\\User Pinned\\TaskBar";
inline constexpr wchar_t kPinnedShortcut[] = L"Tavilo.lnk";
