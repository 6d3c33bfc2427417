// The menu skin's process-wide state. The owner window registers each item's image here
// before its menu opens; the skin keeps only the pointer and index, never the icons.
#pragma once

#include <windows.h>

#include <unordered_map>

struct CImgDesc {
    HICON* m_pIcons = nullptr; // icon table, owned by whoever registered the image
    int m_nIndex = 0;          // -1: no image

    bool HasImage() const noexcept { return m_pIcons != nullptr && m_nIndex != -1; }
};

class CMenuSkin {
public:
    CMenuSkin() = delete;

    static std::unordered_map<UINT, CImgDesc>& ImageByCommand();
};
