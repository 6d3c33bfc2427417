#include "display/GdiPlusBitmap.h"

#include <cstring>


void CGdiPlusBitmapResource::Clear() noexcept {
    CGdiPlusBitmap::Clear();
    if (m_hPngData != nullptr) {
        ::GlobalUnlock(m_hPngData);
        ::GlobalFree(m_hPngData);
        m_hPngData = nullptr;
    }
}

bool CGdiPlusBitmapResource::LoadPng(UINT id) {
    Clear();
    HRSRC resource = ::FindResourceW(nullptr, MAKEINTRESOURCEW(id), L"PNG");
    if (resource == nullptr)
        return false;
    const DWORD size = ::SizeofResource(nullptr, resource);
    if (size == 0)
        return false;
    HGLOBAL loaded = ::LoadResource(nullptr, resource);
    const void* bytes = loaded != nullptr ? ::LockResource(loaded) : nullptr;
    if (bytes == nullptr)
        return false;

    m_hPngData = ::GlobalAlloc(GMEM_MOVEABLE, size);
    if (m_hPngData == nullptr)
        return false;
    void* copy = ::GlobalLock(m_hPngData);
    if (copy == nullptr) {
        ::GlobalFree(m_hPngData);
        m_hPngData = nullptr;
        return false;
    }
    std::memcpy(copy, bytes, size);

    IStream* stream = nullptr;
    if (FAILED(::CreateStreamOnHGlobal(m_hPngData, FALSE, &stream)) || stream == nullptr) {
        ::GlobalUnlock(m_hPngData);
        ::GlobalFree(m_hPngData);
        m_hPngData = nullptr;
        return false;
    }
    // GDI+ objects come from GDI+'s own allocator, which answers null rather than throwing.
    m_bitmap = new Gdiplus::Bitmap(stream);
    stream->Release(); // the bitmap keeps its own reference
    if (m_bitmap != nullptr && m_bitmap->GetLastStatus() == Gdiplus::Ok)
        return true;
    Clear();
    return false;
}
