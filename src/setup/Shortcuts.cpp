#include "setup/Shortcuts.h"

#include "engine/Settings.h"
#include "framework/Handles.h"
#include "framework/String.h"
#include "res/resource.h"

#include <windows.h>
#include <winternl.h>
#include <ntstatus.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <userenv.h>
#include <shobjidl.h>
#include <wrl/client.h>

#include <functional>
#include <utility>
#include <vector>

std::wstring LongPath(const std::wstring& path) {
    if (path.rfind(L"\\\\?\\", 0) == 0)
        return path;
    if (path.rfind(L"\\\\", 0) == 0)
        return L"\\\\?\\UNC\\" + path.substr(2);
    if (path.size() >= 3 && path[1] == L':' && path[2] == L'\\')
        return L"\\\\?\\" + path;
    return path;
}

std::wstring PlainPath(const std::wstring& longPath) {
    std::wstring plain;
    if (longPath.rfind(L"\\\\?\\UNC\\", 0) == 0)
        plain = L"\\\\" + longPath.substr(8);
    else if (longPath.rfind(L"\\\\?\\", 0) == 0)
        plain = longPath.substr(4);
    else
        plain = longPath;
    if (plain.empty() || plain.size() >= MAX_PATH)
        return {};
    // The platform drops a name's trailing dot, and the last name's trailing dots and blanks.
    for (size_t at = plain.find(L'\\'); at != std::wstring::npos; at = plain.find(L'\\', at + 1)) {
        if (at > 0 && (plain[at - 1] == L'.' || plain[at - 1] == L' '))
            return {};
    }
    if (plain.back() == L'.' || plain.back() == L' ')
        return {};
    return plain;
}

bool IsPlainFileName(const std::wstring& name) {
    if (name.empty() || name.size() > 255 || name == L"." || name == L"..")
        return false;
    for (wchar_t c : name) {
        if (c < 0x20 || wcschr(L"<>:\"/\\|?*", c) != nullptr)
            return false;
    }
    return name.back() != L'.' && name.back() != L' ';
}

namespace {

// The verb is gone from the shell on newer Windows, and the call then fails. It must fail
// without any box: inside an installer's removal nobody would answer one. It is carried out
// before the call returns, as the shortcut is deleted right after.
void RunShellVerb(const wchar_t* verb, const wchar_t* path) {
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    info.lpVerb = verb;
    info.lpFile = path;
    info.nShow = SW_SHOWNORMAL;
    ::ShellExecuteExW(&info);
}
ShellVerbFn g_shellVerb = RunShellVerb;

bool IsReparsePoint(DWORD attributes) {
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool IsRealFolderAttributes(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !IsReparsePoint(attributes);
}

// Equal as the file system compares names: ordinal, ignoring case.
bool SameName(const std::wstring& a, const std::wstring& b) {
    return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                  static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// Where an open handle really is, in the platform's normalised form (long names, no links);
// empty when unknown.
std::wstring FinalPath(HANDLE handle) {
    std::wstring path(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        DWORD length =
            ::GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(length + 1);
    }
    return {};
}

// Opens `path` without following a reparse point. The result is valid only when both the
// path and the opened object are what `wanted` says (a real folder or a real file).
enum class Kind { Folder, File };
UniqueKernelHandle OpenReal(const std::wstring& path, Kind wanted, DWORD access, DWORD share) {
    DWORD before = ::GetFileAttributesW(path.c_str());
    const bool folder = wanted == Kind::Folder;
    if (before == INVALID_FILE_ATTRIBUTES || IsReparsePoint(before) ||
        ((before & FILE_ATTRIBUTE_DIRECTORY) != 0) != folder)
        return {};
    HANDLE handle =
        ::CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING,
                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return {};
    UniqueKernelHandle opened(handle);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info) || IsReparsePoint(info.dwFileAttributes) ||
        ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) != folder)
        return {};
    // Looked at again now that it is open: a swap between the first look and the open shows.
    DWORD after = ::GetFileAttributesW(path.c_str());
    if (after == INVALID_FILE_ATTRIBUTES || IsReparsePoint(after))
        return {};
    return opened;
}

// One name right inside a folder, opened from the folder's handle as it is: no trailing dot or
// blank dropped, no length limit, nothing resolved through a path above the folder.
class NameInFolder {
public:
    // `folderPath` is where the held `folder` is, in the "\\?\" form.
    NameInFolder(HANDLE folder, const std::wstring& folderPath, const std::wstring& name)
        : m_name(name), m_path(folderPath + L"\\" + name) {
        m_ntName.Buffer = m_name.data();
        m_ntName.Length = m_ntName.MaximumLength =
            static_cast<USHORT>(m_name.size() * sizeof(wchar_t));
        InitializeObjectAttributes(&m_attributes, &m_ntName, OBJ_CASE_INSENSITIVE, folder, nullptr);
        // One name: no separator, no stream, nothing that goes up.
        m_valid = folder != nullptr && !m_name.empty() && m_name.size() < 32768 && m_name != L"." &&
                  m_name != L".." && m_name.find_first_of(L"\\/:") == std::wstring::npos;
    }
    NameInFolder(const NameInFolder&) = delete;
    NameInFolder& operator=(const NameInFolder&) = delete;

    // The entry's own attributes, as a look at its path sees them (a link's, not its
    // target's); INVALID_FILE_ATTRIBUTES when there is none. The folders above are held, so
    // the path leads to the same entry as the handle.
    DWORD Attributes() const {
        return m_valid ? ::GetFileAttributesW(m_path.c_str()) : INVALID_FILE_ATTRIBUTES;
    }
    // Opens or makes the entry; a reparse point of that name is opened itself, never
    // followed. Null on failure, with the platform's status in `status` when given.
    UniqueKernelHandle Open(ACCESS_MASK access, ULONG share, ULONG disposition, ULONG options,
                            NTSTATUS* status = nullptr) {
        HANDLE handle = nullptr;
        IO_STATUS_BLOCK io{};
        const NTSTATUS result =
            m_valid
                ? ::NtCreateFile(&handle, access | SYNCHRONIZE, &m_attributes, &io, nullptr,
                                 FILE_ATTRIBUTE_NORMAL, share, disposition,
                                 options | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT,
                                 nullptr, 0)
                : STATUS_OBJECT_NAME_INVALID;
        if (status != nullptr)
            *status = result;
        if (result < 0 || handle == nullptr)
            return {};
        return UniqueKernelHandle(handle);
    }

private:
    std::wstring m_name;
    std::wstring m_path;
    UNICODE_STRING m_ntName{};
    OBJECT_ATTRIBUTES m_attributes{};
    bool m_valid = false;
};

bool IsKind(DWORD attributes, Kind wanted) {
    return attributes != INVALID_FILE_ATTRIBUTES && !IsReparsePoint(attributes) &&
           ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) == (wanted == Kind::Folder);
}

// True when the open handle is a real folder or file, as `wanted` says, and no reparse point.
// Asked of the object itself, not of its name, which may have changed since it was opened.
bool IsReal(HANDLE handle, Kind wanted) {
    FILE_BASIC_INFO basic{};
    return ::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof(basic)) &&
           IsKind(basic.FileAttributes, wanted);
}

// The folders from a profile folder down along a tail, each held open while work goes on
// inside the last. Each folder below the first is opened from the handle of the one above, so
// what a name means cannot change under the work: nothing is resolved through a path above the
// held folders. A folder held with a data access right and without delete sharing cannot be
// renamed or removed meanwhile either (a handle with attribute access alone takes no part in
// sharing).
class RealFolderChain {
public:
    bool Open(const std::wstring& base) {
        m_held.clear();
        m_names.clear();
        m_path = LongPath(base);
        UniqueKernelHandle handle = OpenReal(m_path, Kind::Folder, kHoldAccess, kHoldShare);
        if (!handle)
            return false;
        m_held.push_back(std::move(handle));
        m_names.push_back({});
        return true;
    }
    bool Open(const std::wstring& base, const std::wstring& tail) {
        if (!Open(base))
            return false;
        size_t start = 0;
        while (start <= tail.size()) {
            size_t end = tail.find(L'\\', start);
            if (end == std::wstring::npos)
                end = tail.size();
            if (!Enter(tail.substr(start, end - start)))
                return false;
            start = end + 1;
        }
        return true;
    }
    // Goes down into the real folder `name` of the last one. With `create` it is made first
    // when missing; a link of that name is never replaced nor followed.
    bool Enter(const std::wstring& name, bool create = false) {
        if (create) // fails when anything has the name
            NameInFolder(Last(), m_path, name)
                .Open(FILE_LIST_DIRECTORY, kHoldShare, FILE_CREATE, FILE_DIRECTORY_FILE);
        UniqueKernelHandle handle = OpenEntry(name, Kind::Folder, kHoldAccess, kHoldShare);
        if (!handle)
            return false;
        m_path += L"\\" + name;
        m_held.push_back(std::move(handle));
        m_names.push_back(name);
        return true;
    }

    // Opens the real entry `name` of the last folder, as `wanted` says: the name is looked at
    // before the open, and the opened handle after it. The handle is what decides on Windows,
    // where a reparse point is opened itself; the look at the name is what shows a Unix
    // symbolic link under Wine, which follows one on opening even when asked not to.
    UniqueKernelHandle OpenEntry(const std::wstring& name, Kind wanted, ACCESS_MASK access,
                                 ULONG share) const {
        NameInFolder entry(Last(), m_path, name);
        if (!IsKind(entry.Attributes(), wanted))
            return {};
        UniqueKernelHandle handle =
            entry.Open(access, share, FILE_OPEN,
                       wanted == Kind::Folder ? FILE_DIRECTORY_FILE : FILE_NON_DIRECTORY_FILE);
        if (!handle || !IsReal(handle.get(), wanted))
            return {};
        return handle;
    }
    // True when the platform names the open `entry` as the entry `name` of the last folder.
    bool IsNamedIn(HANDLE entry, const std::wstring& name) const {
        const std::wstring where = FinalPath(entry), folder = FinalPath(Last());
        return !where.empty() && !folder.empty() && SameName(where, folder + L"\\" + name);
    }
    // Deletes the real entry `name` of the last folder through a handle on what was checked. A
    // folder goes only when empty; for a file only this name goes (a hard link's other names
    // keep the data).
    bool DeleteEntry(const std::wstring& name, Kind kind) const {
        UniqueKernelHandle entry =
            OpenEntry(name, kind, DELETE | FILE_READ_ATTRIBUTES,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
        if (!entry)
            return false;
        FILE_DISPOSITION_INFO disposition{TRUE};
        return ::SetFileInformationByHandle(entry.get(), FileDispositionInfo, &disposition,
                                            sizeof(disposition)) != FALSE;
    }
    // Lets go of the last folder and goes back up to the one above.
    void LeaveLast() {
        if (m_held.size() < 2)
            return;
        m_path.resize(m_path.size() - m_names.back().size() - 1);
        m_held.pop_back();
        m_names.pop_back();
    }
    // Lets go of the last folder and tries `attempts` times to delete it, when empty, as an
    // entry of the one above.
    void RemoveLast(int attempts = 1) {
        if (m_held.size() < 2)
            return;
        const std::wstring name = m_names.back();
        m_held.pop_back();
        m_names.pop_back();
        m_path.resize(m_path.size() - name.size() - 1);
        for (int attempt = 0; attempt < attempts; ++attempt)
            DeleteEntry(name, Kind::Folder);
    }

    // The last folder's path, in the "\\?\" form, for enumerations.
    const std::wstring& Path() const { return m_path; }
    HANDLE Last() const { return m_held.empty() ? nullptr : m_held.back().get(); }
    // The held folders from the first down, as paths.
    std::vector<std::wstring> HeldPaths() const {
        std::vector<std::wstring> paths;
        std::wstring path = m_path;
        for (size_t i = m_names.size(); i-- > 0;) {
            paths.insert(paths.begin(), path);
            path.resize(path.size() - m_names[i].size() - 1);
        }
        return paths;
    }

private:
    static constexpr ACCESS_MASK kHoldAccess = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES;
    static constexpr ULONG kHoldShare = FILE_SHARE_READ | FILE_SHARE_WRITE;

    std::wstring m_path;
    std::vector<UniqueKernelHandle> m_held;
    std::vector<std::wstring> m_names; // of each held folder below the first
};

// Writes `data` as a new file `name` in the last folder of `folders`. An existing name is
// never opened for writing, whatever it is (a hard link to a file elsewhere, a link): the file
// is made anew, and an old one of that name is first deleted, which for a hard link removes
// only that name. The new file is written only when the platform says through its handle that
// it is a plain file right in the held folder under that name; otherwise it is deleted. (A
// second name that someone gives the new file meanwhile names this very file: writing it writes
// nothing else.)
ShortcutRefusal CreateInHeldFolder(const RealFolderChain& folders, const std::wstring& name,
                                   const void* data, DWORD size) {
    UniqueKernelHandle file;
    // Someone who keeps planting the name between the delete and the creation wins only a
    // missing shortcut.
    for (int attempt = 0; attempt < 3 && !file; ++attempt) {
        NTSTATUS status = 0;
        file = NameInFolder(folders.Last(), folders.Path(), name)
                   .Open(GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES, 0, FILE_CREATE,
                         FILE_NON_DIRECTORY_FILE, &status);
        if (!file &&
            (status != STATUS_OBJECT_NAME_COLLISION || !folders.DeleteEntry(name, Kind::File)))
            return ShortcutRefusal::NotCreated;
    }
    if (!file)
        return ShortcutRefusal::NotCreated;

    ShortcutRefusal refusal = ShortcutRefusal::None;
    if (!IsReal(file.get(), Kind::File))
        refusal = ShortcutRefusal::NotAPlainFile;
    else if (!folders.IsNamedIn(file.get(), name))
        refusal = ShortcutRefusal::OutsideTheHeldFolder;
    if (refusal != ShortcutRefusal::None) {
        FILE_DISPOSITION_INFO disposition{TRUE};
        ::SetFileInformationByHandle(file.get(), FileDispositionInfo, &disposition,
                                     sizeof(disposition));
        return refusal;
    }
    DWORD written = 0;
    if (!::WriteFile(file.get(), data, size, &written, nullptr) || written != size) {
        FILE_DISPOSITION_INFO disposition{TRUE}; // no half shortcut is left
        ::SetFileInformationByHandle(file.get(), FileDispositionInfo, &disposition,
                                     sizeof(disposition));
        return ShortcutRefusal::WriteFailed;
    }
    return ShortcutRefusal::None;
}

ShortcutSaveHookFn g_beforeShortcutSave = nullptr;
ShortcutRefusal g_lastRefusal = ShortcutRefusal::None;

// COM on this thread for the shell's verbs and objects, single-threaded as the shell asks.
class ComApartment {
public:
    ComApartment() noexcept
        : m_initialised(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    ~ComApartment() {
        if (m_initialised)
            ::CoUninitialize();
    }

private:
    bool m_initialised;
};

// Visits every match of `pattern` but "." and "..", in the platform's order.
void ForEachMatch(const std::wstring& pattern,
                  const std::function<void(const WIN32_FIND_DATAW&)>& visit) {
    WIN32_FIND_DATAW found{};
    HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        if (wcscmp(found.cFileName, L".") != 0 && wcscmp(found.cFileName, L"..") != 0)
            visit(found);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

// Every real profile folder under the fixed root, by its "\\?\" path.
void ForEachProfile(const std::function<void(const std::wstring&)>& visit) {
    const std::wstring root = LongPath(kUsersRoot);
    ForEachMatch(root + L"\\*.*", [&](const WIN32_FIND_DATAW& entry) {
        if (IsRealFolderAttributes(entry.dwFileAttributes))
            visit(root + L"\\" + entry.cFileName);
    });
}

// True when a file's long name ends in ".lnk", whatever its letter case.
bool HasShortcutExtension(const wchar_t* name) {
    const size_t length = wcslen(name);
    return length > 4 && _wcsicmp(name + length - 4, L".lnk") == 0;
}

// Deletes each real "*.Lnk" file of the last folder of `folder`, whatever its letter case. The
// platform matches the pattern against short names too ("notes.lnkx" is "NOTES~1.LNK"), so
// the long name is what decides.
void DeleteShortcutsIn(const RealFolderChain& folder) {
    ForEachMatch(folder.Path() + L"\\*.Lnk", [&](const WIN32_FIND_DATAW& entry) {
        if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
            !IsReparsePoint(entry.dwFileAttributes) && HasShortcutExtension(entry.cFileName))
            folder.DeleteEntry(entry.cFileName, Kind::File);
    });
}

std::wstring ProgramsFolder() {
    wchar_t path[MAX_PATH] = {};
    if (!::SHGetSpecialFolderPathW(nullptr, path, CSIDL_PROGRAMS, FALSE))
        return {};
    return path;
}

// The profile folder the system keeps for this process's user.
std::wstring ProfileFolder() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    UniqueKernelHandle owned(token);
    DWORD size = 0;
    ::GetUserProfileDirectoryW(token, nullptr, &size);
    if (size == 0)
        return {};
    std::wstring path(size, L'\0');
    if (!::GetUserProfileDirectoryW(token, path.data(), &size))
        return {};
    path.resize(wcsnlen(path.c_str(), path.size()));
    return path;
}

// Holds the current user's Programs folder, from the profile folder down. Installers run
// "-install" elevated, while where the Programs folder is comes from the user (a value under
// HKEY_CURRENT_USER) and every folder from the profile down is the user's to replace by a
// link. So the Programs folder counts only where it is in its place below the profile, which
// the system keeps, and it is reached from there folder by folder, none a link. A Start menu
// kept anywhere else gets nothing.
bool OpenProgramsFolder(RealFolderChain& chain) {
    const std::wstring programs = ProgramsFolder(), profile = ProfileFolder();
    if (programs.empty() || profile.empty() ||
        !SameName(LongPath(programs), LongPath(profile + L"\\" + kProgramsTail)))
        return false;
    return chain.Open(profile, kProgramsTail);
}

bool ReadInstallDir(std::wstring& installDir) {
    UniqueRegKey key;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, settings::kInstallKeyPath, 0, KEY_READ, key.put()) !=
        ERROR_SUCCESS)
        return false;
    // 260 bytes, of which 259 are offered: a path of up to 128 characters and its terminator
    // fit; longer data fails the read. The type is not looked at.
    BYTE buffer[260] = {};
    DWORD size = 259;
    if (::RegQueryValueExW(key.get(), settings::kInstallDir, nullptr, nullptr, buffer, &size) !=
        ERROR_SUCCESS)
        return false;
    // Terminated here whatever was stored: only the characters read count, up to the first
    // terminator among them.
    installDir.assign(reinterpret_cast<const wchar_t*>(buffer), size / sizeof(wchar_t));
    if (size_t end = installDir.find(L'\0'); end != std::wstring::npos)
        installDir.resize(end);
    return true;
}

} // namespace

ShortcutSaveHookFn SetBeforeShortcutSaveForTesting(ShortcutSaveHookFn fn) {
    return std::exchange(g_beforeShortcutSave, fn);
}

ShortcutRefusal LastShortcutRefusalForTesting() {
    return g_lastRefusal;
}

ShellVerbFn SetShellVerbForTesting(ShellVerbFn fn) {
    ShellVerbFn previous = g_shellVerb;
    g_shellVerb = fn != nullptr ? fn : RunShellVerb;
    return previous;
}

bool UnpinTaskbarShortcuts() {
    // The verb is carried out by a shell extension through COM.
    ComApartment com;
    ForEachProfile([](const std::wstring& profile) {
        RealFolderChain pinned;
        if (!pinned.Open(profile, kPinnedTail))
            return;
        WIN32_FIND_DATAW found{};
        HANDLE search = ::FindFirstFileW((pinned.Path() + L"\\" + kPinnedShortcut).c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            return;
        ::FindClose(search);
        // Only the shortcut itself, not a file whose short name happens to be its name.
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
            IsReparsePoint(found.dwFileAttributes) ||
            _wcsicmp(found.cFileName, kPinnedShortcut) != 0)
            return;
        // The shell takes no "\\?\" path; where the plain path would name anything else, the
        // verb is left out. The shortcut is deleted at once, without waiting for the verb.
        const std::wstring shellPath = PlainPath(pinned.Path() + L"\\" + found.cFileName);
        if (!shellPath.empty())
            g_shellVerb(L"taskbarunpin", shellPath.c_str());
        pinned.DeleteEntry(found.cFileName, Kind::File);
    });
    return true;
}

bool RemoveAllUserShortcuts() {
    UnpinTaskbarShortcuts();
    ForEachProfile([](const std::wstring& profile) {
        {
            RealFolderChain product;
            if (product.Open(profile, kProductTail)) {
                DeleteShortcutsIn(product);
                product.RemoveLast(); // only when empty
            }
        }
        RealFolderChain maker;
        if (!maker.Open(profile, kMakerTail))
            return;
        // Sub-folders go when empty; files stay, and with them the maker folder.
        ForEachMatch(maker.Path() + L"\\*.*", [&](const WIN32_FIND_DATAW& entry) {
            if (IsRealFolderAttributes(entry.dwFileAttributes))
                maker.DeleteEntry(entry.cFileName, Kind::Folder);
        });
        maker.RemoveLast(3);
    });
    return true;
}

bool DeleteStartMenuShortcuts() {
    // Run elevated by installers over folders the user owns: nothing is followed.
    RealFolderChain folders;
    if (!OpenProgramsFolder(folders) || !folders.Enter(L"Pirwen"))
        return true;
    if (folders.Enter(L"Tavilo")) {
        DeleteShortcutsIn(folders);
        folders.LeaveLast();
    }
    // Succeeds only when the product folder is gone and the maker folder is empty; the
    // shortcut creation makes both again.
    folders.RemoveLast();
    return true;
}

bool CreateStartMenuShortcut() {
    g_lastRefusal = ShortcutRefusal::NoFolder;
    // Installers run this elevated, while the Programs folder and all below it are the
    // user's: a link planted there must not steer a folder creation or the shortcut's write
    // elsewhere. Each folder is made only inside a real one that is held open, and is itself
    // checked and held; when any of them is a link, nothing is made.
    RealFolderChain folders;
    if (!OpenProgramsFolder(folders) || !folders.Enter(L"Pirwen", true) ||
        !folders.Enter(L"Tavilo", true))
        return false;

    g_lastRefusal = ShortcutRefusal::NotCreated;
    std::wstring installDir;
    if (!ReadInstallDir(installDir))
        return false;

    // The name comes from the resources; one that is no plain file name (a stream's name, a
    // trailing dot, a separator) would write somewhere else than a file of that name.
    CString name = LoadResourceString(IDS_SHORTCUT_NAME);
    if (name.size() > 259)
        name.resize(259);
    if (!IsPlainFileName(name))
        return false;

    // The shortcut is made in memory and written through a handle of our own, which is
    // checked to be in the held folder before anything is written.
    ComApartment com;
    const std::wstring target = installDir + L"\\TaviloStudio.exe";
    std::vector<BYTE> bytes;
    {
        Microsoft::WRL::ComPtr<IShellLinkW> link;
        Microsoft::WRL::ComPtr<IPersistStream> persist;
        Microsoft::WRL::ComPtr<IStream> stream;
        STATSTG stat{};
        if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IShellLinkW,
                                      reinterpret_cast<void**>(link.GetAddressOf()))) ||
            FAILED(link->SetPath(target.c_str())) || FAILED(link->SetArguments(L"-start")) ||
            FAILED(link->QueryInterface(IID_IPersistStream,
                                        reinterpret_cast<void**>(persist.GetAddressOf()))) ||
            FAILED(::CreateStreamOnHGlobal(nullptr, TRUE, stream.GetAddressOf())) ||
            FAILED(persist->Save(stream.Get(), TRUE)) ||
            FAILED(stream->Stat(&stat, STATFLAG_NONAME)) || stat.cbSize.QuadPart > 0x100000)
            return false;
        bytes.resize(static_cast<size_t>(stat.cbSize.QuadPart));
        ULONG read = 0;
        if (FAILED(stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr)) ||
            FAILED(stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read)) ||
            read != bytes.size())
            return false;
    }
    if (g_beforeShortcutSave != nullptr)
        g_beforeShortcutSave(folders.HeldPaths());
    g_lastRefusal =
        CreateInHeldFolder(folders, name, bytes.data(), static_cast<DWORD>(bytes.size()));
    return g_lastRefusal == ShortcutRefusal::None;
}
