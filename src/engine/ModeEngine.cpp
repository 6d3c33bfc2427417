#include "engine/ModeEngine.h"

#include <cwctype>

ReadinessOutcome EvaluateReadiness(int code, UINT errorPopUpBefore) {
    ReadinessOutcome outcome;
    if (errorPopUpBefore == 0)
        outcome.writes[outcome.writeCount++] = 1;
    // While a notice has been shown (2) no notice is due again, until an uninstall resets it.
    if (errorPopUpBefore == 2)
        return outcome;
    if (code == 2 || code == 3)
        outcome.notice = DriverNotice::Display;
    else if (code == 4)
        outcome.notice = DriverNotice::Audio;
    if (outcome.notice != DriverNotice::None)
        outcome.writes[outcome.writeCount++] = 2;
    return outcome;
}

namespace {

bool IsAbsoluteFolder(std::wstring_view dir) {
    if (dir.size() >= 3 && iswalpha(dir[0]) && dir[1] == L':' && (dir[2] == L'\\' || dir[2] == L'/'))
        return true;
    return dir.size() >= 3 && dir[0] == L'\\' && dir[1] == L'\\'; // \\server\share
}

std::wstring JoinPath(std::wstring_view dir, std::wstring_view fileName) {
    std::wstring path(dir);
    if (!path.empty() && path.back() != L'\\' && path.back() != L'/')
        path += L'\\';
    path += fileName;
    return path;
}

std::wstring ModuleFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring{} : path.substr(0, slash);
}

template <typename Getter> std::wstring FolderFrom(Getter get) {
    UINT length = get(nullptr, 0);
    if (length == 0)
        return {};
    std::wstring dir(length, L'\0');
    length = get(dir.data(), length);
    dir.resize(length);
    return dir;
}

} // namespace

std::vector<std::wstring> EngineSearchPaths(std::wstring_view programDir,
                                            std::wstring_view systemDir,
                                            std::wstring_view windowsDir,
                                            std::wstring_view pathVariable,
                                            std::wstring_view fileName) {
    std::vector<std::wstring> paths;
    for (std::wstring_view dir : {programDir, systemDir, windowsDir})
        if (IsAbsoluteFolder(dir))
            paths.push_back(JoinPath(dir, fileName));
    while (!pathVariable.empty()) {
        size_t end = pathVariable.find(L';');
        std::wstring_view entry = pathVariable.substr(0, end);
        pathVariable = end == std::wstring_view::npos ? std::wstring_view{}
                                                      : pathVariable.substr(end + 1);
        // A quoted entry (a folder with blanks, say) loses its quotes.
        if (entry.size() >= 2 && entry.front() == L'"' && entry.back() == L'"')
            entry = entry.substr(1, entry.size() - 2);
        if (IsAbsoluteFolder(entry))
            paths.push_back(JoinPath(entry, fileName));
    }
    return paths;
}

HMODULE LoadEngineLibrary() {
    // Also keeps the current directory out of the search for the engine's own dependencies.
    ::SetDllDirectoryW(L"");

    std::wstring pathVariable;
    if (DWORD length = ::GetEnvironmentVariableW(L"PATH", nullptr, 0); length > 0) {
        pathVariable.resize(length);
        length = ::GetEnvironmentVariableW(L"PATH", pathVariable.data(), length);
        pathVariable.resize(length);
    }
    for (const std::wstring& candidate :
         EngineSearchPaths(ModuleFolder(), FolderFrom(::GetSystemDirectoryW),
                           FolderFrom(::GetWindowsDirectoryW), pathVariable, kEngineLibraryName)) {
        DWORD attributes = ::GetFileAttributesW(candidate.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
            continue;
        // The library's own dependencies are looked for beside it first.
        if (HMODULE module =
                ::LoadLibraryExW(candidate.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH))
            return module;
    }
    return nullptr;
}
