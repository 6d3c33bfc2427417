// File operations in folders that someone else may write: a user's profile, worked on by an
// elevated installer or the system account. The folders are walked name by name from a held
// handle, so what a name means cannot change under the work; nothing that is a reparse point
// (junction, symbolic link) is followed or replaced; a file is made only new, never opened
// for writing where something of that name already is; deletes go through a handle on what
// was checked and remove only that name.
#pragma once

#include "framework/Handles.h"

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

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

// Equal as the file system compares names: ordinal, ignoring case.
bool SameName(const std::wstring& a, const std::wstring& b);
bool IsReparsePoint(DWORD attributes);
// A folder by these attributes, and no reparse point.
bool IsRealFolderAttributes(DWORD attributes);

// Visits every match of `pattern` but "." and "..", in the platform's order.
void ForEachMatch(const std::wstring& pattern,
                  const std::function<void(const WIN32_FIND_DATAW&)>& visit);

enum class EntryKind { Folder, File };

// The folders from a starting folder down along a tail, each held open while work goes on
// inside the last. Each folder below the first is opened from the handle of the one above, so
// what a name means cannot change under the work: nothing is resolved through a path above the
// held folders. A folder held with a data access right and without delete sharing cannot be
// renamed or removed meanwhile either (a handle with attribute access alone takes no part in
// sharing).
class RealFolderChain {
public:
    // Holds `base` itself (a real folder, no reparse point), and nothing below.
    bool Open(const std::wstring& base);
    // Holds `base` and each folder of the tail ("a\b\c") below it.
    bool Open(const std::wstring& base, const std::wstring& tail);
    // Goes down into the real folder `name` of the last one. With `create` it is made first
    // when missing; a link of that name is never replaced nor followed.
    bool Enter(const std::wstring& name, bool create = false);

    // Opens the real entry `name` of the last folder, as `wanted` says: the name is looked at
    // before the open, and the opened handle after it. The handle is what decides on Windows,
    // where a reparse point is opened itself; the look at the name is what shows a Unix
    // symbolic link under Wine, which follows one on opening even when asked not to.
    UniqueKernelHandle OpenEntry(const std::wstring& name, EntryKind wanted, ACCESS_MASK access,
                                 ULONG share) const;
    // True when the platform names the open `entry` as the entry `name` of the last folder.
    bool IsNamedIn(HANDLE entry, const std::wstring& name) const;
    // Deletes the real entry `name` of the last folder through a handle on what was checked. A
    // folder goes only when empty; for a file only this name goes (a hard link's other names
    // keep the data).
    bool DeleteEntry(const std::wstring& name, EntryKind kind) const;
    // Lets go of the last folder and goes back up to the one above.
    void LeaveLast();
    // Lets go of the last folder and tries `attempts` times to delete it, when empty, as an
    // entry of the one above.
    void RemoveLast(int attempts = 1);

    // The last folder's path, in the "\\?\" form, for enumerations.
    const std::wstring& Path() const { return m_path; }
    HANDLE Last() const { return m_held.empty() ? nullptr : m_held.back().get(); }
    // The held folders from the first down, as paths.
    std::vector<std::wstring> HeldPaths() const;

private:
    std::wstring m_path;
    std::vector<UniqueKernelHandle> m_held;
    std::vector<std::wstring> m_names; // of each held folder below the first
};

// Why CreateNewFile wrote nothing.
enum class NewFileRefusal {
    None,                 // the file was written
    NotCreated,           // no new file could be made under the name
    NotAPlainFile,        // the new file is a folder or a reparse point
    OutsideTheHeldFolder, // the new file is not in the held folder
    WriteFailed,
};
// Writes `data` as a new file `name` in the last folder of `folders`. An existing name is
// never opened for writing, whatever it is (a hard link to a file elsewhere, a link): the file
// is made anew, and an old one of that name is first deleted, which for a hard link removes
// only that name. The new file is written only when the platform says through its handle that
// it is a plain file right in the held folder under that name; otherwise it is deleted, and
// a file that cannot be deleted is left empty. (A second name that someone gives the new file
// meanwhile names this very file: writing it writes nothing else.)
NewFileRefusal CreateNewFile(const RealFolderChain& folders, const std::wstring& name,
                             const void* data, DWORD size);
