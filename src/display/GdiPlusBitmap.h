// Pictures stored in the program as resources of type "PNG", decoded with GDI+.
#pragma once

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

// Owns one decoded GDI+ bitmap.
class CGdiPlusBitmap {
public:
    CGdiPlusBitmap() noexcept = default;
    CGdiPlusBitmap(const CGdiPlusBitmap&) = delete;
    CGdiPlusBitmap& operator=(const CGdiPlusBitmap&) = delete;
    virtual ~CGdiPlusBitmap() { Clear(); }

    void Clear() noexcept {
        delete m_bitmap;
        m_bitmap = nullptr;
    }

    Gdiplus::Bitmap* m_bitmap = nullptr;
};

// Owns a decoded PNG resource and the movable memory block it was decoded from, which must
// outlive the bitmap: GDI+ reads the pixels through a stream over the block.
class CGdiPlusBitmapResource : public CGdiPlusBitmap {
public:
    CGdiPlusBitmapResource() noexcept = default;
    ~CGdiPlusBitmapResource() override { Clear(); }

    // Replaces whatever is held by PNG resource `id` of the program's own executable. False
    // leaves the holder empty, with no memory block kept.
    bool LoadPng(UINT id);
    // First the bitmap, then the block (unlocked, then freed).
    void Clear() noexcept;

    HGLOBAL m_hPngData = nullptr;
};
