#include "setup/Shortcuts.h"

#include "engine/Settings.h"
#include "framework/Handles.h"
#include "framework/String.h"
#include "res/resource.h"
#include "safety/Account.h"
#include "safety/LibraryLoad.h"

#include <windows.h>
#include "framework/Com.h"

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <userenv.h>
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

ShortcutRefusal ToShortcutRefusal(NewFileRefusal refusal) {
    switch (refusal) {
    case NewFileRefusal::None:
        return ShortcutRefusal::None;
    case NewFileRefusal::NotCreated:
        return ShortcutRefusal::NotCreated;
    case NewFileRefusal::NotAPlainFile:
        return ShortcutRefusal::NotAPlainFile;
    case NewFileRefusal::OutsideTheHeldFolder:
        return ShortcutRefusal::OutsideTheHeldFolder;
    case NewFileRefusal::WriteFailed:
        return ShortcutRefusal::WriteFailed;
    }
    return ShortcutRefusal::WriteFailed;
}

ShortcutSaveHookFn g_beforeShortcutSave = nullptr;
ShortcutRefusal g_lastRefusal = ShortcutRefusal::None;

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
            folder.DeleteEntry(entry.cFileName, EntryKind::File);
    });
}

std::wstring ProgramsFolder() {
    wchar_t path[MAX_PATH] = {};
    if (!::SHGetSpecialFolderPathW(nullptr, path, CSIDL_PROGRAMS, FALSE))
        return {};
    return path;
}

// The profile folder the system keeps for this process's user. (Its library is no known system
// library, so it is loaded from the system folder, not found beside the program.)
std::wstring ProfileFolder() {
    static const auto getProfileFolder = SystemFunction<decltype(&::GetUserProfileDirectoryW)>(
        L"userenv.dll", "GetUserProfileDirectoryW");
    if (getProfileFolder == nullptr)
        return {};
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    UniqueKernelHandle owned(token);
    DWORD size = 0;
    if (getProfileFolder(token, nullptr, &size) || ::GetLastError() != ERROR_INSUFFICIENT_BUFFER ||
        size == 0)
        return {};
    std::wstring path(size, L'\0');
    if (!getProfileFolder(token, path.data(), &size))
        return {};
    path.resize(wcsnlen(path.c_str(), path.size()));
    return path;
}

// True when the pinned shortcut `name` in the last folder of `pinned` may go to the shell: the
// verb acts on the taskbar of whoever runs it, so only the shortcut in this user's own profile,
// owned by this user, in a run of the user's own rights. Everything else is only deleted.
bool MayUnpinThroughShell(const std::wstring& profile, const RealFolderChain& pinned,
                          const std::wstring& name) {
    const std::wstring own = ProfileFolder();
    if (own.empty() || !SameName(LongPath(profile), LongPath(own)))
        return false;
    UniqueKernelHandle file =
        pinned.OpenEntry(name, EntryKind::File, READ_CONTROL | FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    if (!file)
        return false;
    std::vector<BYTE> user = ProcessUserSid(), owner = FileOwnerSid(file.get());
    return MayHandFileToShell(RunsAsSystemAccount(), RunsElevated(),
                              user.empty() ? nullptr : user.data(),
                              owner.empty() ? nullptr : owner.data());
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
        if (!shellPath.empty() && MayUnpinThroughShell(profile, pinned, found.cFileName))
            g_shellVerb(L"taskbarunpin", shellPath.c_str());
        pinned.DeleteEntry(found.cFileName, EntryKind::File);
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
                maker.DeleteEntry(entry.cFileName, EntryKind::Folder);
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
        // From the server the machine registers in its system folder: a class of the user's
        // own under HKEY_CURRENT_USER\Software\Classes is not taken, elevated or not.
        if (FAILED(CreateSystemInprocObject(CLSID_ShellLink, IID_IShellLinkW,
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
    g_lastRefusal = ToShortcutRefusal(
        CreateNewFile(folders, name, bytes.data(), static_cast<DWORD>(bytes.size())));
    return g_lastRefusal == ShortcutRefusal::None;
}
