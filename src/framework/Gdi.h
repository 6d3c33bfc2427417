// Device contexts of the framework layer. A plain CDC borrows its HDC; classes derived from
// it that create their context own it.
#pragma once

#include <windows.h>

class CDC {
public:
    CDC() noexcept = default;
    explicit CDC(HDC hdc) noexcept : m_hDC(hdc) {}
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;
    virtual ~CDC() = default;

    HDC GetSafeHdc() const noexcept { return m_hDC; }
    operator HDC() const noexcept { return m_hDC; }

    // Fills with a solid colour without a brush (the background colour is changed).
    void FillSolidRect(const RECT& rect, COLORREF colour) const noexcept {
        ::SetBkColor(m_hDC, colour);
        ::ExtTextOutW(m_hDC, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr);
    }

    HDC m_hDC = nullptr;
};
