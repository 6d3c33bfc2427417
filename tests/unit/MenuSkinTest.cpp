// Item conversion, measuring and mnemonics on real menus.
#include "menuskin/DrawScopes.h"
#include "menuskin/MenuSkin.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// Looks an item up by position and asks for its type alone. A query that fails leaves the zeroed
// structure as it was, so a position that does not exist also reads as not owner-drawn.
bool IsOwnerDrawn(HMENU menu, int position) {
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_TYPE;
    ::GetMenuItemInfoW(menu, position, TRUE, &info);
    return (info.fType & MFT_OWNERDRAW) != 0;
}

// The word the skin stores with an item. Zero stands for "no data" and for a failed query alike.
ULONG_PTR ItemData(HMENU menu, int position) {
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_DATA;
    ::GetMenuItemInfoW(menu, position, TRUE, &info);
    return info.dwItemData;
}

// Runs `measure` on a screen context with the skin's font selected.
template <typename Measure> int WithMenuFont(Measure measure) {
    HDC dc = ::GetDC(nullptr);
    int width = 0;
    {
        // The block ends the font scope before the context is released, so its destructor still
        // works on a valid context.
        DefaultFontScope font(dc);
        width = measure(dc);
    }
    ::ReleaseDC(nullptr, dc);
    return width;
}

int TextWidth(const std::wstring& text) {
    return WithMenuFont([&](HDC dc) {
        SIZE size{};
        ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
        return static_cast<int>(size.cx);
    });
}

TEST(MenuSkin, PreparationConvertsOnceAndMeasuresEveryTime) {
    HMENU menu = ::CreatePopupMenu();
    HMENU sub = ::CreatePopupMenu();
    ::AppendMenuW(menu, MF_STRING, 41001, L"A&&B&C");
    ::AppendMenuW(menu, MF_STRING, 41002, L"Mo&vie\tCtrl+M");
    ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), L"&More");

    // With true the items are converted to owner-drawn; the test with false further down finds its
    // item left as it was.
    CMenuSkin::InitPopup(menu, true);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(IsOwnerDrawn(menu, i)) << i;
    // Saved texts keep their ampersands and the tab with the accelerator, because drawing marks
    // and mnemonics have to be found in them later.
    EXPECT_EQ(CMenuSkin::TextByCommand().at(41001), L"A&&B&C");
    EXPECT_EQ(CMenuSkin::TextByCommand().at(41002), L"Mo&vie\tCtrl+M");
    EXPECT_EQ(CMenuSkin::TextBySubmenu().at(sub), L"&More");

    // Labels are measured without their first ampersand: "A&&B&C" as "A&B&C".
    EXPECT_EQ(WithMenuFont([&](HDC dc) { return CMenuSkinItem(menu, 0, true).GetLabelWidth(dc); }),
              TextWidth(L"A&B&C"));
    // The part after the tab is left out here: "Mo&vie\tCtrl+M" counts as "Movie" among the
    // labels, and "Ctrl+M" has a field of its own.
    const int widestLabel = std::max({TextWidth(L"A&B&C"), TextWidth(L"Movie"), TextWidth(L"More")});
    // Packed as label width in the upper 16 bits, accelerator width in bits 8 to 15 and height in
    // the lowest byte. Widths of 100 and 30 with height 20 give 0x00641E14.
    const DWORD word = static_cast<DWORD>(ItemData(menu, 0));
    EXPECT_EQ(word >> 16, static_cast<DWORD>(widestLabel));
    EXPECT_EQ((word >> 8) & 0xFF, static_cast<DWORD>(TextWidth(L"Ctrl+M")));
    EXPECT_EQ(ItemData(menu, 1), word) << "every item carries the widest widths";
    // A value under 0x100 has both width fields zero.
    EXPECT_LT(ItemData(menu, 2), 0x100u) << "a separator carries its height alone";

    // A second opening neither converts nor refreshes the saved text, but measures again.
    CMenuSkin::TextByCommand()[41001] = L"Changed";
    // Zeroing the item's data means that a value found after the second preparation must come from
    // a new measurement. "Changed" works the same way for the text: a refresh would overwrite it.
    MENUITEMINFOW clear{};
    clear.cbSize = sizeof(clear);
    clear.fMask = MIIM_DATA;
    ::SetMenuItemInfoW(menu, 0, TRUE, &clear);
    CMenuSkin::InitPopup(menu, true);
    EXPECT_EQ(CMenuSkin::TextByCommand().at(41001), L"Changed");
    EXPECT_NE(ItemData(menu, 0), 0u);

    // A destroyed submenu's entries go at the next preparation of any pop-up.
    CMenuSkin::ImageBySubmenu()[sub] = CImgDesc{};
    ::RemoveMenu(menu, 3, MF_BYPOSITION);
    ::DestroyMenu(sub);
    // RemoveMenu only detaches the submenu, which is why it is destroyed separately above. The new
    // pop-up is empty and unrelated to it, so the entries can only go through a sweep of the maps
    // themselves.
    HMENU other = ::CreatePopupMenu();
    CMenuSkin::InitPopup(other, true);
    EXPECT_EQ(CMenuSkin::TextBySubmenu().count(sub), 0u);
    EXPECT_EQ(CMenuSkin::ImageBySubmenu().count(sub), 0u);
    ::DestroyMenu(other);
    ::DestroyMenu(menu);
}

TEST(MenuSkin, TextsAreSavedCutTo254Characters) {
    HMENU menu = ::CreatePopupMenu();
    // Longer than the limit by 46 characters, so a text saved whole or cut elsewhere does not
    // match.
    std::wstring text(300, L'x');
    ::AppendMenuW(menu, MF_STRING, 41010, text.c_str());
    CMenuSkin::InitPopup(menu, true);
    EXPECT_EQ(CMenuSkin::TextByCommand().at(41010), std::wstring(254, L'x'));
    ::DestroyMenu(menu);
}

TEST(MenuSkin, AWindowWithoutThePropertyKeepsSystemDrawnMenus) {
    HMENU menu = ::CreatePopupMenu();
    ::AppendMenuW(menu, MF_STRING, 41020, L"Plain");
    // The command id is used by no other test in this file. The text map is shared by all of them,
    // and an entry left by another test would spoil the count below.
    CMenuSkin::InitPopup(menu, false);
    EXPECT_FALSE(IsOwnerDrawn(menu, 0));
    EXPECT_EQ(CMenuSkin::TextByCommand().count(41020), 0u);
    ::DestroyMenu(menu);
}

TEST(MenuSkin, MeasureItemReadsTheWordOnlyForMenus) {
    struct Case {
        const char* name;
        UINT type;
        ULONG_PTR data;
        UINT height, width;
    };
    // Expected width is label plus accelerator plus 42: 100 + 30 + 42 = 172 for the first row, and
    // 42 alone for the separator, whose width fields are zero. The button carries a valid-looking
    // word but must keep the 7s set before the call.
    const Case cases[] = {
        {"item", ODT_MENU, (100u << 16) | (30u << 8) | 20u, 20, 100 + 30 + 42},
        {"item without accelerators", ODT_MENU, (100u << 16) | 20u, 20, 142},
        {"separator", ODT_MENU, 8, 8, 42},
        {"a button", ODT_BUTTON, (100u << 16) | 20u, 7, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MEASUREITEMSTRUCT measure{};
        measure.CtlType = c.type;
        measure.itemData = c.data;
        // A starting value that no menu row expects, so an untouched field shows.
        measure.itemHeight = measure.itemWidth = 7;
        CMenuSkin::MeasureItem(&measure);
        EXPECT_EQ(measure.itemHeight, c.height);
        EXPECT_EQ(measure.itemWidth, c.width);
    }
}

TEST(MenuSkin, MeasureWordClampsEachFieldToItsLargestValue) {
    // The limits are 65535, 255 and 255, so 70000, 300 and 260 fill every bit. Unclamped, an
    // accelerator width of 256 shifted by 8 would be 0x10000 and land in the label's field.
    EXPECT_EQ(CMenuSkin::MeasureWord(120, 40, 20), (120u << 16) | (40u << 8) | 20u);
    EXPECT_EQ(CMenuSkin::MeasureWord(70000, 300, 260), 0xFFFFFFFFu);
    EXPECT_EQ(CMenuSkin::MeasureWord(5, 256, 1), (5u << 16) | (255u << 8) | 1u);
}

TEST(MenuSkin, MnemonicsComeFromTheSavedTexts) {
    HMENU menu = ::CreatePopupMenu();
    ::AppendMenuW(menu, MF_STRING, 41030, L"&Movie");
    ::AppendMenuW(menu, MF_STRING | MF_GRAYED, 41031, L"Mo&vie");
    HMENU escaped = ::CreatePopupMenu();
    ::AppendMenuW(escaped, MF_STRING, 41032, L"&&M");
    // Both menus are prepared first, since the lookup works on the texts saved here.
    CMenuSkin::InitPopup(menu, true);
    CMenuSkin::InitPopup(escaped, true);

    struct Case {
        HMENU menu;
        wchar_t key;
        UINT flags;
        LRESULT result;
    };
    // A hit returns the item's position in the low word and MNC_EXECUTE in the high word; 0 means
    // no match. Case does not matter, the grayed item at position 1 still answers to its key,
    // "&&M" offers no mnemonic, and the system menu flag rules out a match with or without
    // MF_POPUP.
    const Case cases[] = {
        {menu, L'v', MF_POPUP, MAKELRESULT(1, MNC_EXECUTE)},
        {menu, L'V', MF_POPUP, MAKELRESULT(1, MNC_EXECUTE)},
        {menu, L'm', MF_POPUP, MAKELRESULT(0, MNC_EXECUTE)},
        {menu, L'M', 0, MAKELRESULT(0, MNC_EXECUTE)},
        {menu, L'x', MF_POPUP, 0},
        {menu, L'm', MF_POPUP | MF_SYSMENU, 0},
        {menu, L'm', MF_SYSMENU, 0},
        {escaped, L'm', MF_POPUP, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << static_cast<char>(c.key) << ", flags " << c.flags);
        EXPECT_EQ(CMenuSkin::MenuChar(c.menu, c.key, c.flags), c.result);
    }
    ::DestroyMenu(menu);
    ::DestroyMenu(escaped);
}

} // namespace
