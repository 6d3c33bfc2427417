// Scoped selections into a device context: each selects on creation, and on destruction
// selects the previous object back and then deletes what it created. Stock objects are
// never deleted.
#pragma once

#include <windows.h>

// The device context is borrowed, so it must outlive the scope. Scopes on one context must end in
// reverse order of creation, as nested blocks do, or an outer pen is put back too early.
class PenScope {
public:
    // The initialisers run in the order the members are declared, so m_pen must stay ahead of
    // m_previous. If no pen could be made, nothing is selected and drawing goes on with the pen
    // already there.
    PenScope(HDC dc, int width, COLORREF colour) noexcept
        : m_dc(dc), m_pen(::CreatePen(PS_SOLID, width, colour)),
          m_previous(m_pen != nullptr ? ::SelectObject(dc, m_pen) : nullptr) {}
    ~PenScope() {
        // Deselecting comes first because GDI does not properly delete a pen still selected into a
        // context.
        if (m_previous != nullptr)
            ::SelectObject(m_dc, m_previous);
        if (m_pen != nullptr)
            ::DeleteObject(m_pen);
    }
    // A copy would restore and delete the same pen twice.
    PenScope(const PenScope&) = delete;
    PenScope& operator=(const PenScope&) = delete;

private:
    HDC m_dc;
    HPEN m_pen;
    HGDIOBJ m_previous;
};

class BrushScope {
public:
    // RGB() leaves the top byte 0, so no colour made with it equals this marker.
    static constexpr COLORREF kHollow = 0xFFFFFFFF; // the stock NULL_BRUSH

    // A failed CreateSolidBrush also falls back to the hollow brush, so shapes then keep their
    // outline but get no fill.
    BrushScope(HDC dc, COLORREF colour) noexcept
        : m_dc(dc),
          m_brush(colour == kHollow ? nullptr : ::CreateSolidBrush(colour)),
          m_previous(::SelectObject(dc, m_brush != nullptr ? static_cast<HGDIOBJ>(m_brush)
                                                           : ::GetStockObject(NULL_BRUSH))) {}
    ~BrushScope() {
        if (m_previous != nullptr)
            ::SelectObject(m_dc, m_previous);
        if (m_brush != nullptr)
            ::DeleteObject(m_brush);
    }
    BrushScope(const BrushScope&) = delete;
    BrushScope& operator=(const BrushScope&) = delete;

private:
    HDC m_dc;
    HBRUSH m_brush;
    HGDIOBJ m_previous;
};

// Selects a bold (700) or normal (400) variant of the context's current font, but only when
// the current weight differs; otherwise selects and restores nothing.
class FontWeightScope {
public:
    FontWeightScope(HDC dc, bool bold) noexcept : m_dc(dc) {
        LOGFONTW lf{};
        HGDIOBJ current = ::GetCurrentObject(dc, OBJ_FONT);
        if (current == nullptr || ::GetObjectW(current, sizeof(lf), &lf) == 0)
            return;
        // Only exactly 700 counts as bold: a 600 font stays as it is for false and becomes 700 for
        // true.
        if (bold == (lf.lfWeight == FW_BOLD))
            return;
        lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
        m_font = ::CreateFontIndirectW(&lf);
        if (m_font != nullptr)
            m_previous = ::SelectObject(dc, m_font);
    }
    ~FontWeightScope() {
        if (m_previous != nullptr)
            ::SelectObject(m_dc, m_previous);
        if (m_font != nullptr)
            ::DeleteObject(m_font);
    }
    FontWeightScope(const FontWeightScope&) = delete;
    FontWeightScope& operator=(const FontWeightScope&) = delete;

    // False also where the weight already matched, not just where no font could be made.
    bool Selected() const noexcept { return m_font != nullptr; }

private:
    HDC m_dc;
    HFONT m_font = nullptr;
    HGDIOBJ m_previous = nullptr;
};

// Keeps no font handle, as the destructor has only the earlier font to put back.
class DefaultFontScope {
public:
    explicit DefaultFontScope(HDC dc) noexcept
        : m_dc(dc), m_previous(::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT))) {}
    ~DefaultFontScope() {
        if (m_previous != nullptr)
            ::SelectObject(m_dc, m_previous);
    }
    DefaultFontScope(const DefaultFontScope&) = delete;
    DefaultFontScope& operator=(const DefaultFontScope&) = delete;

private:
    HDC m_dc;
    HGDIOBJ m_previous;
};
