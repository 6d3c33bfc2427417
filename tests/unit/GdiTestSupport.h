// A 32-bit top-down memory surface whose pixels a test reads back directly.
#pragma once

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

// A 32-bit top-down DIB section and its pixels (blue, green, red, unused byte).
inline HBITMAP CreateTopDownDib(int width, int height, DWORD** bits) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    return ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(bits),
                              nullptr, 0);
}

class Surface {
public:
    Surface(int width, int height, COLORREF fill = RGB(255, 255, 255)) : m_width(width) {
        m_dc = ::CreateCompatibleDC(nullptr);
        m_bitmap = CreateTopDownDib(width, height, &m_bits);
        m_previous = ::SelectObject(m_dc, m_bitmap);
        Fill(fill);
    }
    ~Surface() {
        ::SelectObject(m_dc, m_previous);
        ::DeleteObject(m_bitmap);
        ::DeleteDC(m_dc);
    }
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    HDC dc() const { return m_dc; }
    void Fill(COLORREF colour) {
        RECT all{0, 0, m_width, 100000};
        ::SetBkColor(m_dc, colour);
        ::ExtTextOutW(m_dc, 0, 0, ETO_OPAQUE, &all, nullptr, 0, nullptr);
    }
    COLORREF At(int x, int y) const {
        ::GdiFlush();
        DWORD bgra = m_bits[y * m_width + x];
        return RGB((bgra >> 16) & 0xFF, (bgra >> 8) & 0xFF, bgra & 0xFF);
    }

private:
    int m_width;
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_previous = nullptr;
    DWORD* m_bits = nullptr;
};

// True when each of red, green and blue lies within `tolerance` of the given value.
inline bool NearColour(COLORREF c, int r, int g, int b, int tolerance) {
    return std::abs(GetRValue(c) - r) <= tolerance && std::abs(GetGValue(c) - g) <= tolerance &&
           std::abs(GetBValue(c) - b) <= tolerance;
}

inline std::string Hex(COLORREF c) {
    char text[16];
    std::snprintf(text, sizeof(text), "0x%06lX", static_cast<unsigned long>(c));
    return text;
}
