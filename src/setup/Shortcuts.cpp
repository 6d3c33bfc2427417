#include "setup/Shortcuts.h"

#include "engine/Settings.h"
#include "framework/Handles.h"
#include "framework/String.h"
#include "res/resource.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <wrl/client.h>

#include <functional>
#include <utility>
#include <vector>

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

// Deletes through a handle, so what is deleted is what was checked. A folder goes only when
// empty.
void DeleteReal(const std::wstring& path, Kind kind) {
    UniqueKernelHandle handle = OpenReal(path, kind, DELETE | FILE_READ_ATTRIBUTES,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    if (!handle)
        return;
    FILE_DISPOSITION_INFO disposition{TRUE};
    ::SetFileInformationByHandle(handle.get(), FileDispositionInfo, &disposition,
                                 sizeof(disposition));
}

// The folders from a profile folder down along a tail, each held open while work goes on
// inside the last. A folder held with a data access right and without delete sharing cannot be
// renamed or removed meanwhile, so nobody can swap it for a link (a handle with attribute
// access alone takes no part in sharing).
class RealFolderChain {
public:
    bool Open(const std::wstring& base) {
        m_held.clear();
        m_heldPaths.clear();
        m_path = base;
        return Hold(m_path);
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
        std::wstring path = m_path + L"\\" + name;
        if (create)
            ::CreateDirectoryW(path.c_str(), nullptr); // fails when anything has the name
        if (!Hold(path))
            return false;
        m_path = std::move(path);
        return true;
    }
    const std::wstring& Path() const { return m_path; }
    const std::vector<std::wstring>& HeldPaths() const { return m_heldPaths; }
    HANDLE Last() const { return m_held.empty() ? nullptr : m_held.back().get(); }
    // Lets go of the last folder, so it can be deleted itself.
    void ReleaseLast() {
        if (!m_held.empty()) {
            m_held.pop_back();
            m_heldPaths.pop_back();
        }
    }

private:
    bool Hold(const std::wstring& path) {
        UniqueKernelHandle handle =
            OpenReal(path, Kind::Folder, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE);
        if (!handle)
            return false;
        m_held.push_back(std::move(handle));
        m_heldPaths.push_back(path);
        return true;
    }

    std::wstring m_path;
    std::vector<UniqueKernelHandle> m_held;
    std::vector<std::wstring> m_heldPaths;
};

// Where an open handle really is, in the platform's normalised form; empty when unknown.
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

// Writes `data` as the file `name` in the last folder of `folders`, through a handle that
// neither follows a reparse point nor is anywhere but in that held folder. A file made here
// that turns out to be elsewhere is deleted again; one that was there already is left alone.
bool WriteInHeldFolder(const RealFolderChain& folders, const std::wstring& name, const void* data,
                       DWORD size) {
    const std::wstring path = folders.Path() + L"\\" + name;
    HANDLE handle =
        ::CreateFileW(path.c_str(), GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES, 0, nullptr,
                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    const bool created = ::GetLastError() != ERROR_ALREADY_EXISTS;
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    UniqueKernelHandle file(handle);
    BY_HANDLE_FILE_INFORMATION info{};
    const std::wstring where = FinalPath(handle), folder = FinalPath(folders.Last());
    if (!::GetFileInformationByHandle(handle, &info) || IsReparsePoint(info.dwFileAttributes) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || where.empty() || folder.empty() ||
        _wcsicmp(where.c_str(), (folder + L"\\" + name).c_str()) != 0) {
        if (created) {
            FILE_DISPOSITION_INFO disposition{TRUE};
            ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                         sizeof(disposition));
        }
        return false;
    }
    DWORD written = 0;
    return ::SetFilePointerEx(handle, LARGE_INTEGER{}, nullptr, FILE_BEGIN) &&
           ::SetEndOfFile(handle) && ::WriteFile(handle, data, size, &written, nullptr) &&
           written == size;
}

ShortcutSaveHookFn g_beforeShortcutSave = nullptr;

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

// Every real profile folder under the fixed root.
void ForEachProfile(const std::function<void(const std::wstring&)>& visit) {
    const std::wstring root = kUsersRoot;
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

// Deletes each real "*.Lnk" file of `folder`, whatever its letter case. The platform matches
// the pattern against short names too ("notes.lnkx" is "NOTES~1.LNK"), so the long name is
// what decides.
void DeleteShortcutsIn(const std::wstring& folder) {
    ForEachMatch(folder + L"\\*.Lnk", [&](const WIN32_FIND_DATAW& entry) {
        if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
            !IsReparsePoint(entry.dwFileAttributes) && HasShortcutExtension(entry.cFileName))
            DeleteReal(folder + L"\\" + entry.cFileName, Kind::File);
    });
}

std::wstring ProgramsFolder() {
    wchar_t path[MAX_PATH] = {};
    if (!::SHGetSpecialFolderPathW(nullptr, path, CSIDL_PROGRAMS, FALSE))
        return {};
    return path;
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
        const std::wstring shortcut = pinned.Path() + L"\\" + kPinnedShortcut;
        WIN32_FIND_DATAW found{};
        HANDLE search = ::FindFirstFileW(shortcut.c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            return;
        ::FindClose(search);
        // Only the shortcut itself, not a file whose short name happens to be its name.
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
            IsReparsePoint(found.dwFileAttributes) ||
            _wcsicmp(found.cFileName, kPinnedShortcut) != 0)
            return;
        // The shortcut is deleted at once, without waiting for the verb.
        g_shellVerb(L"taskbarunpin", shortcut.c_str());
        DeleteReal(shortcut, Kind::File);
    });
    return true;
}

bool RemoveAllUserShortcuts() {
    UnpinTaskbarShortcuts();
    ForEachProfile([](const std::wstring& profile) {
        {
            RealFolderChain product;
            if (product.Open(profile, kProductTail)) {
                DeleteShortcutsIn(product.Path());
                product.ReleaseLast();
                DeleteReal(product.Path(), Kind::Folder); // only when empty
            }
        }
        RealFolderChain maker;
        if (!maker.Open(profile, kMakerTail))
            return;
        // Sub-folders go when empty; files stay, and with them the maker folder.
        ForEachMatch(maker.Path() + L"\\*.*", [&](const WIN32_FIND_DATAW& entry) {
            if (IsRealFolderAttributes(entry.dwFileAttributes))
                DeleteReal(maker.Path() + L"\\" + entry.cFileName, Kind::Folder);
        });
        maker.ReleaseLast();
        for (int attempt = 0; attempt < 3; ++attempt)
            DeleteReal(maker.Path(), Kind::Folder);
    });
    return true;
}

bool DeleteStartMenuShortcuts() {
    const std::wstring programs = ProgramsFolder();
    if (programs.empty())
        return true;
    // Run elevated by installers over folders the user owns: nothing is followed, not even
    // a Programs folder that is itself a link.
    RealFolderChain maker;
    if (!maker.Open(programs, L"Pirwen"))
        return true;
    {
        RealFolderChain product;
        if (product.Open(maker.Path(), L"Tavilo"))
            DeleteShortcutsIn(product.Path());
    }
    // Succeeds only when the product folder is gone and the maker folder is empty; the
    // shortcut creation makes both again.
    maker.ReleaseLast();
    DeleteReal(maker.Path(), Kind::Folder);
    return true;
}

bool CreateStartMenuShortcut() {
    const std::wstring programs = ProgramsFolder();
    if (programs.empty())
        return false;
    // Installers run this elevated, while the Programs folder and all below it are the
    // user's: a link planted there must not steer a folder creation or the shortcut's write
    // elsewhere. Each folder is made only inside a real one that is held open, and is itself
    // checked and held; when any of them is a link, nothing is made.
    RealFolderChain folders;
    if (!folders.Open(programs) || !folders.Enter(L"Pirwen", true) ||
        !folders.Enter(L"Tavilo", true))
        return false;

    std::wstring installDir;
    if (!ReadInstallDir(installDir))
        return false;

    CString name = LoadResourceString(IDS_SHORTCUT_NAME);
    if (name.size() > 259)
        name.resize(259);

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
    return WriteInHeldFolder(folders, name, bytes.data(), static_cast<DWORD>(bytes.size()));
}
