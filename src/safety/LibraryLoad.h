// Where the program's code may come from: Windows' own libraries from the system folder, the
// engine from the program's folder or the system folder, and COM objects from the server the
// machine registers, when that is a library of the system folder. Never the current folder,
// PATH (the machine's or the user's own), the Windows folder, or a per-user registration.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

// Run first in every run of the program, before anything loads a library by name: libraries
// loaded by name come from the system folder alone (the program's own folder included only
// where a caller asks for it), the current folder leaves every search, and SearchPath looks
// there last. False when the platform refused a step.
bool RestrictLibrarySearch();

// A library of Windows by its file name, from the system folder only; null when absent.
HMODULE LoadSystemLibrary(const wchar_t* fileName);
// A library shipped beside the program by its file name: from the program's own folder, else
// from the system folder. Its own dependencies come from the same two places. Null when it is
// in neither.
HMODULE LoadLibraryBesideProgram(const wchar_t* fileName);

// An export of a library of Windows, loaded from the system folder on first use; null when the
// library or the export is missing. The library stays loaded for the life of the process.
template <typename Fn> Fn SystemFunction(const wchar_t* library, const char* name) {
    HMODULE module = LoadSystemLibrary(library);
    FARPROC proc = module != nullptr ? ::GetProcAddress(module, name) : nullptr;
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(proc));
}

// The file name of the in-process server registered as `registered` (the data of an
// InprocServer32 key, environment strings already expanded) when it names a library right in
// `systemFolder`, or is a bare file name; nothing for any other place, a relative path, a
// stream or anything the loader would read as another file.
std::optional<std::wstring> SystemServerFileName(std::wstring_view registered,
                                                 std::wstring_view systemFolder);
// Creates the COM class `clsid` in this process from the server that the machine's own
// registration (HKEY_LOCAL_MACHINE\Software\Classes, 64-bit view) names, loaded from the system
// folder; a registration of the user's own, or a server anywhere else, is never used. The
// caller's thread has entered an apartment.
HRESULT CreateSystemInprocObject(REFCLSID clsid, REFIID iid, void** object);

// Where CreateSystemInprocObject opens the registration's key, in RegOpenKeyExW's shape: the
// one place its root and path can be seen (Wine merges no per-user classes into
// HKEY_CLASSES_ROOT, so a read from there would look the same). Tests put a recorder here;
// null puts back RegOpenKeyExW.
using ServerKeyOpenFn = LSTATUS(WINAPI*)(HKEY root, const wchar_t* path, DWORD options,
                                         REGSAM access, PHKEY key);
ServerKeyOpenFn SetServerKeyOpenForTesting(ServerKeyOpenFn fn);
