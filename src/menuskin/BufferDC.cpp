#include "menuskin/BufferDC.h"

CBufferDC::CBufferDC(HDC target, const RECT& rect) : m_target(target), m_rect(rect) {
    if (m_rect.IsRectEmpty())
        ::GetClipBox(target, &m_rect);
    m_hDC = ::CreateCompatibleDC(target);
    // From the target's origin, so drawing coordinates are the target's own.
    m_bitmap.reset(::CreateCompatibleBitmap(target, m_rect.right, m_rect.bottom));
    if (m_hDC != nullptr && m_bitmap)
        m_previousBitmap = ::SelectObject(m_hDC, m_bitmap.get());
    // Drawing is confined to the rectangle's part of the bitmap.
    if (m_rect.top > 0)
        ::ExcludeClipRect(m_hDC, 0, 0, m_rect.right, m_rect.top);
    if (m_rect.left > 0)
        ::ExcludeClipRect(m_hDC, 0, m_rect.top, m_rect.left, m_rect.bottom);
}

CBufferDC::~CBufferDC() {
    if (m_hDC == nullptr)
        return;
    ::BitBlt(m_target, m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height(), m_hDC,
             m_rect.left, m_rect.top, SRCCOPY);
    if (m_previousBitmap != nullptr)
        ::SelectObject(m_hDC, m_previousBitmap);
    m_bitmap.reset();
    ::DeleteDC(m_hDC);
    m_hDC = nullptr;
}
