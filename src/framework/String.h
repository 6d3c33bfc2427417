// Strings of the framework layer: CString is a plain std::wstring, with the helpers the
// program needs to load its numbered texts.
#pragma once

#include <windows.h>

#include <string>

using CString = std::wstring;

// Loads string `id` from `module` (null: the program's own executable) in the language the
// resource loader picks. A missing string yields an empty text and false.
bool LoadResourceString(CString& out, UINT id, HINSTANCE module = nullptr);
CString LoadResourceString(UINT id, HINSTANCE module = nullptr);
