// Start-menu and taskbar shortcut maintenance for the installer's switches. Every operation
// reports success and ignores failures one by one, as the installer does not look.
//
// Uninstall runs with an administrator's rights over every user's profile, while each
// profile's folders are writable by that user. So nothing here follows a reparse point
// (junction or symbolic link) on the paths it works on: a folder or file that is one is
// skipped, the folders above what is deleted are held open so they cannot be swapped for one
// meanwhile, and files and folders are deleted through handles opened without following.
#pragma once

#include <string>
#include <vector>

// Unpins "Tavilo.lnk" from every user's taskbar and deletes it.
bool UnpinTaskbarShortcuts();
// Unpins, then deletes every user's Start-menu shortcuts and their now empty folders.
bool RemoveAllUserShortcuts();
// Deletes the current user's Start-menu shortcuts before a new one is made.
bool DeleteStartMenuShortcuts();
// Makes the current user's Start-menu shortcut to "<InstallDir>\TaviloStudio.exe -start".
bool CreateStartMenuShortcut();

// Paths in the "\\?\" form, in which the platform takes every name as it is: it drops no
// trailing dot or blank and applies no length limit. An absolute drive or UNC path gets the
// prefix; others are returned unchanged.
std::wstring LongPath(const std::wstring& path);
// The plain form of such a path, for the shell, which takes no prefix; empty when the plain
// form would name something else (a name ending in a dot or blank) or is too long.
std::wstring PlainPath(const std::wstring& longPath);
// True for a name that makes a file of exactly that name in a folder: no stream ("a:b"), no
// separator or wildcard, no trailing dot or blank, not "." or "..".
bool IsPlainFileName(const std::wstring& name);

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
