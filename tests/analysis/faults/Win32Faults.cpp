// Classic Win32 faults, each on a line marked "fault[CHECK]:" with the check that must flag it
// and what it is (tests/analysis/faults.sh); a weakened configuration fails there.
// Never built into the program.
#include <windows.h>

int LeakedKey(bool early) {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, &key) != ERROR_SUCCESS) // fault[win32KeyOutsideItsOwner]: a plain HKEY, which leaks on the early return below
        return 0;
    if (early)
        return 1;
    ::RegCloseKey(key);
    return 2;
}

int LeakedEvent(bool early) {
    HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (event == nullptr)
        return 0;
    if (early)
        return 1; // fault[resourceLeak]: the event leaks on this return
    ::CloseHandle(event);
    return 2;
}

int LeakedDeviceContext(HWND window, bool early) {
    HDC dc = ::GetDC(window);
    if (dc == nullptr)
        return 0;
    if (early)
        return 1; // fault[resourceLeak]: the device context is never released on this return
    ::ReleaseDC(window, dc);
    return 2;
}

int LeakedBrush(HDC dc, bool early) {
    HBRUSH brush = ::CreateSolidBrush(RGB(1, 2, 3));
    if (brush == nullptr)
        return 0;
    if (early)
        return 1; // fault[resourceLeak]: the brush leaks on this return
    RECT area{0, 0, 1, 1};
    ::FillRect(dc, &area, brush);
    ::DeleteObject(brush);
    return 2;
}

DWORD SizeofAsCharacterCount() {
    wchar_t path[MAX_PATH];
    return ::GetModuleFileNameW(nullptr, path, sizeof(path)); // fault[win32SizeofAsCharacterCount]: bytes given as characters
}

DWORD UncheckedOpen() {
    HKEY key = nullptr;
    ::RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, &key); // fault[bugprone-unused-return-value]: result unchecked
    DWORD value = 0, size = sizeof(value);
    ::RegQueryValueExW(key, L"x", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size); // fault[bugprone-unused-return-value]: result unchecked
    ::RegCloseKey(key);
    return value;
}

char UncheckedRead(HANDLE file) {
    char byte = 0;
    DWORD read = 0;
    ::ReadFile(file, &byte, 1, &read, nullptr); // fault[bugprone-unused-return-value]: result unchecked
    return byte;
}

bool OpenedComparedWithNull(const wchar_t* name) {
    HANDLE file = ::CreateFileW(name, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr); // fault[win32CreateFileComparedWithNull]: tested against null below, while CreateFileW fails with INVALID_HANDLE_VALUE
    if (file == nullptr)
        return false;
    ::CloseHandle(file);
    return true;
}
