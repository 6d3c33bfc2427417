// COM on this thread for the shell's verbs, objects and dialogs, single-threaded as the shell
// asks (SHGetFileInfo, the common file dialog and its extensions need it). Balanced when it
// goes; a thread that already has it keeps its own.
#pragma once

#include <objbase.h>

class ComApartment {
public:
    ComApartment() noexcept
        : m_initialised(SUCCEEDED(
              ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    ~ComApartment() {
        if (m_initialised)
            ::CoUninitialize();
    }

private:
    bool m_initialised;
};
