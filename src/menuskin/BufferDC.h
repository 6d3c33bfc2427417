// Off-screen drawing for one painting step: draw into the buffer in the target's coordinates;
// the destructor copies the buffer's rectangle to the target in one block.
#pragma once

#include "framework/Gdi.h"
#include "framework/Handles.h"
#include "framework/Wnd.h"

class CBufferDC : public CDC {
public:
    // An empty `rect` stands for the target's whole clip box.
    CBufferDC(HDC target, const RECT& rect);
    ~CBufferDC() override;

    const CRect& Rect() const noexcept { return m_rect; }

private:
    HDC m_target;           // not owned
    UniqueBitmap m_bitmap;  // spans the target's origin to the rectangle's bottom-right
    CRect m_rect;           // target coordinates
    HGDIOBJ m_previousBitmap = nullptr;
};
