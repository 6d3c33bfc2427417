#include "framework/String.h"

bool LoadResourceString(CString& out, UINT id, HINSTANCE module) {
    if (module == nullptr)
        module = ::GetModuleHandleW(nullptr);
    // With a zero buffer length LoadStringW hands back a read-only pointer into the
    // resource itself, so texts of any length load without a fixed buffer.
    const wchar_t* text = nullptr;
    int length = ::LoadStringW(module, id, reinterpret_cast<LPWSTR>(&text), 0);
    if (length <= 0 || text == nullptr) {
        out.clear();
        return false;
    }
    out.assign(text, static_cast<size_t>(length));
    return true;
}

CString LoadResourceString(UINT id, HINSTANCE module) {
    CString text;
    LoadResourceString(text, id, module);
    return text;
}
