#include "safety/LibraryLoad.h"

#include "framework/Handles.h"
#include "safety/HeldFolder.h"

#include <objbase.h>
#include <iterator>
#include <unknwn.h>

#include <utility>
#include <vector>

bool RestrictLibrarySearch() {
    // Only what a caller names with a flag of its own is looked for anywhere else.
    bool restricted = ::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32) != FALSE;
    // For code that still asks for the classic order (LOAD_WITH_ALTERED_SEARCH_PATH, as some
    // shell extensions do): the current folder leaves it.
    restricted = ::SetDllDirectoryW(L"") != FALSE && restricted;
    // SearchPath, which the shell uses to find a program by name, looks at the current folder
    // after the system's folders, for the rest of the process.
    restricted = ::SetSearchPathMode(BASE_SEARCH_PATH_ENABLE_SAFE_SEARCHMODE |
                                     BASE_SEARCH_PATH_PERMANENT) != FALSE &&
                 restricted;
    return restricted;
}

HMODULE LoadSystemLibrary(const wchar_t* fileName) {
    return ::LoadLibraryExW(fileName, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}

HMODULE LoadLibraryBesideProgram(const wchar_t* fileName) {
    // The flags hold for the library's own imports too.
    return ::LoadLibraryExW(fileName, nullptr,
                            LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
}

std::optional<std::wstring> SystemServerFileName(std::wstring_view registered,
                                                 std::wstring_view systemFolder) {
    if (registered.size() >= 2 && registered.front() == L'"' && registered.back() == L'"')
        registered = registered.substr(1, registered.size() - 2);
    const size_t slash = registered.find_last_of(L"\\/");
    std::wstring name(slash == std::wstring_view::npos ? registered : registered.substr(slash + 1));
    if (!IsPlainFileName(name))
        return std::nullopt;
    if (slash == std::wstring_view::npos)
        return name; // the system folder is where a bare name is looked for
    while (!systemFolder.empty() && systemFolder.back() == L'\\')
        systemFolder.remove_suffix(1);
    if (systemFolder.empty() ||
        !SameName(std::wstring(registered.substr(0, slash)), std::wstring(systemFolder)))
        return std::nullopt;
    return name;
}

namespace {

ServerKeyOpenFn g_openServerKey = ::RegOpenKeyExW;

std::wstring SystemFolder() {
    UINT length = ::GetSystemDirectoryW(nullptr, 0);
    if (length == 0)
        return {};
    std::wstring folder(length, L'\0');
    length = ::GetSystemDirectoryW(folder.data(), length);
    folder.resize(length < folder.size() ? length : 0);
    return folder;
}

// The machine's registration of the class's in-process server, environment strings expanded;
// empty when there is none. The user's own registrations (HKEY_CURRENT_USER\Software\Classes,
// which HKEY_CLASSES_ROOT puts first) are not looked at.
std::wstring RegisteredServer(REFCLSID clsid) {
    wchar_t guid[40] = {};
    if (::StringFromGUID2(clsid, guid, static_cast<int>(std::size(guid))) == 0)
        return {};
    const std::wstring keyPath =
        std::wstring(L"Software\\Classes\\CLSID\\") + guid + L"\\InprocServer32";
    UniqueRegKey key;
    if (g_openServerKey(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY,
                        key.put()) != ERROR_SUCCESS)
        return {};
    constexpr DWORD kTypes = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND;
    DWORD size = 0;
    if (::RegGetValueW(key.get(), nullptr, nullptr, kTypes, nullptr, nullptr, &size) !=
            ERROR_SUCCESS ||
        size == 0 || size > 32768 * sizeof(wchar_t))
        return {};
    std::vector<wchar_t> data(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(data.size() * sizeof(wchar_t));
    if (::RegGetValueW(key.get(), nullptr, nullptr, kTypes, nullptr, data.data(), &size) !=
        ERROR_SUCCESS)
        return {};
    data.back() = L'\0';
    const DWORD expanded = ::ExpandEnvironmentStringsW(data.data(), nullptr, 0);
    if (expanded == 0 || expanded > 32768)
        return {};
    std::wstring server(expanded, L'\0');
    if (::ExpandEnvironmentStringsW(data.data(), server.data(), expanded) != expanded)
        return {};
    server.resize(expanded - 1);
    return server;
}

} // namespace

ServerKeyOpenFn SetServerKeyOpenForTesting(ServerKeyOpenFn fn) {
    return std::exchange(g_openServerKey, fn != nullptr ? fn : ::RegOpenKeyExW);
}

HRESULT CreateSystemInprocObject(REFCLSID clsid, REFIID iid, void** object) {
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    const std::optional<std::wstring> server =
        SystemServerFileName(RegisteredServer(clsid), SystemFolder());
    if (!server)
        return REGDB_E_CLASSNOTREG;
    // Stays loaded: objects made from it may live as long as the process.
    HMODULE module = LoadSystemLibrary(server->c_str());
    if (module == nullptr)
        return CO_E_DLLNOTFOUND;
    using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    auto getClassObject = reinterpret_cast<GetClassObjectFn>(
        reinterpret_cast<void*>(::GetProcAddress(module, "DllGetClassObject")));
    if (getClassObject == nullptr)
        return CO_E_ERRORINDLL;
    IClassFactory* factory = nullptr;
    HRESULT result = getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(result) || factory == nullptr)
        return FAILED(result) ? result : E_NOINTERFACE;
    result = factory->CreateInstance(nullptr, iid, object);
    factory->Release();
    return result;
}
