// The program's resources read back by language, and its version record and manifest read
// back from the built executable.
#include "settings/ShortcutsPage.h"
#include "res/resource.h"
#include "settings/AutoModePage.h"
#include "texts_table.h"

#include <commctrl.h>

#include <algorithm>
#include <cwctype>

#include <set>
#include <string>
#include <vector>

#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

namespace {

// The sixteen strings of the block of `first` (block 9: ids 128-143, block 10: 144-159) stored
// under exactly `langid`; empty when the language has no block.
std::vector<std::wstring> StringBlock(WORD langid, int first = 128) {
    std::vector<std::wstring> strings;
    // String tables are stored in blocks of sixteen, and the block's resource name is id / 16 + 1:
    // id 128 gives block 9, 144 gives 10, 160 gives 11 and 176 gives 12. `first` therefore has to
    // be a multiple of 16 for index i of the result to be string `first` + i.
    HRSRC found = ::FindResourceExW(nullptr, RT_STRING, MAKEINTRESOURCEW(first / 16 + 1), langid);
    if (found == nullptr)
        return strings;
    // The pointer leads into the loaded module itself, so there is nothing to free, and the
    // strings are copied out below.
    auto* data = static_cast<const WCHAR*>(::LockResource(::LoadResource(nullptr, found)));
    for (int i = 0; i < 16; ++i) {
        // A block is sixteen counted strings one after another, each a length in UTF-16 units
        // followed by its characters. An id without a text still has its entry with length 0, so a
        // block that is found yields sixteen strings and the position keeps matching the id: 133
        // is index 5.
        WORD length = *data++;
        // The length has to be passed on because the stored characters have no terminating null;
        // without it the string would run on into the next entry.
        strings.emplace_back(data, length);
        data += length;
    }
    return strings;
}

// One language's tray menu as read by TrayMenu. `items` and `ids` run in parallel and count the
// separator too, so the same index in both is the same menu position.
struct MenuTexts {
    std::wstring caption;
    std::vector<std::wstring> items; // by position; separators empty
    std::vector<UINT> ids;
};
// Menu 146 stored under exactly `langid`.
bool TrayMenu(WORD langid, MenuTexts& texts) {
    // The template is looked up by language and built by hand, because LoadMenu would choose the
    // language by itself and the test could not tell which one it had got.
    HRSRC found = ::FindResourceExW(nullptr, RT_MENU, MAKEINTRESOURCEW(146), langid);
    if (found == nullptr)
        return false;
    // The menu made from the template belongs to this function. Destroying it destroys its popup
    // as well, so everything is copied into `texts` before that.
    HMENU menu = ::LoadMenuIndirectW(::LockResource(::LoadResource(nullptr, found)));
    wchar_t text[256] = {};
    ::GetMenuStringW(menu, 0, text, 256, MF_BYPOSITION);
    // The top level of the resource holds one entry, whose text is the caption; the items the user
    // sees are in the popup below it.
    texts.caption = text;
    HMENU popup = ::GetSubMenu(menu, 0);
    for (int i = 0; i < ::GetMenuItemCount(popup); ++i) {
        // Emptied before each item, so that a separator, which has no text, is recorded as empty
        // and not with the text of the item before it.
        text[0] = L'\0';
        ::GetMenuStringW(popup, i, text, 256, MF_BYPOSITION);
        texts.items.push_back(text);
        // A separator gives id 0 here; it is kept so that the ids stay in step with the texts.
        texts.ids.push_back(::GetMenuItemID(popup, i));
    }
    ::DestroyMenu(menu);
    return true;
}

// Walks the generated table kLanguageTexts and compares each language's four string blocks and its
// menu with what is stored in this executable. The ids follow from the position: index i of a
// block read from `first` is string `first` + i.
TEST(Languages, EveryLanguageHasItsTwelveTextsAndItsMenu) {
    // The 28 languages of the string block.
    const std::set<int> expected = {1028, 1029, 1030, 1031, 1032, 1033, 1035, 1036, 1038, 1040,
                                    1041, 1042, 1043, 1044, 1045, 1046, 1048, 1049, 1050, 1051,
                                    1053, 1055, 1060, 2052, 2070, 2074, 3076, 3082};
    // Filled while the table is walked and compared as a whole at the end, so both a language
    // missing from the table and one too many fail.
    std::set<int> present;
    for (const auto& language : kLanguageTexts) {
        SCOPED_TRACE(language.langid);
        present.insert(language.langid);
        std::vector<std::wstring> strings = StringBlock(language.langid);
        // An assertion and not an expectation: an absent block comes back as an empty vector, and
        // the loop below would index past its end.
        ASSERT_EQ(strings.size(), 16u) << "no string block";
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(strings[i], language.strings[i]) << "string " << 128 + i;
        // The keyboard shortcuts' nine (144, their old menu item, is gone), none of them left
        // empty.
        std::vector<std::wstring> shortcuts = StringBlock(language.langid, 144);
        // The second block holds ids 144 to 159, so an id's index in `shortcuts` is the id minus
        // 144.
        ASSERT_EQ(shortcuts.size(), 16u) << "no string block of the shortcuts";
        EXPECT_EQ(shortcuts[0], L"");
        // Indices 1 to 9 are strings 145 to 153. Matching the table is not enough, as an empty
        // text in both would match too, hence the second check.
        for (int i = 1; i < 10; ++i) {
            EXPECT_EQ(shortcuts[i], language.shortcuts[i]) << "string " << 144 + i;
            EXPECT_FALSE(shortcuts[i].empty()) << "string " << 144 + i;
        }
        // The two about a repeated combination name the field it repeats.
        for (int i : {IDS_HOTKEYS_SAME_AS_POLICY - 144, IDS_HOTKEYS_SAME_AS - 144})
            EXPECT_NE(shortcuts[i].find(L"%1"), std::wstring::npos) << "string " << 144 + i;
        // The automatic mode's menu item.
        EXPECT_EQ(shortcuts[IDS_AUTOSWITCH_MENU - 144], language.autoSwitch);
        // Checked apart from the nine above because its expected text stands in a field of its
        // own, `autoSwitch`, and the menu further down is compared with that same field.
        EXPECT_FALSE(shortcuts[IDS_AUTOSWITCH_MENU - 144].empty());
        // The settings window's menu item and caption.
        for (int i = 0; i < 2; ++i) {
            // Two neighbouring ids, 155 for the menu item and 156 for the caption, which are
            // `settings[0]` and `settings[1]` in the table.
            EXPECT_EQ(shortcuts[IDS_SETTINGS_MENU - 144 + i], language.settings[i]);
            EXPECT_FALSE(shortcuts[IDS_SETTINGS_MENU - 144 + i].empty()) << 155 + i;
        }
        // Strings 157 to 159 are not used. A new text in this block has to be taken out of this
        // range and given a check of its own.
        for (int i = 13; i < 16; ++i)
            EXPECT_EQ(shortcuts[i], L"") << "string " << 144 + i;

        // The automatic modes' page: its twenty, none empty.
        std::vector<std::wstring> page = StringBlock(language.langid, 160);
        // The page's twenty texts do not fit one block of sixteen: 160 to 175 are in this block's
        // predecessor and 176 to 179 are the first four here.
        const std::vector<std::wstring> more = StringBlock(language.langid, 176);
        ASSERT_EQ(page.size(), 16u) << "no string block of the automatic modes' page";
        // Needed before the next step, which takes the first four strings of this block by
        // iterator.
        ASSERT_EQ(more.size(), 16u);
        // Joined into one row, so that index i is string 160 + i across the block boundary: index
        // 17 is string 177, the second of the other block.
        page.insert(page.end(), more.begin(), more.begin() + 4);
        for (int i = 0; i < 20; ++i) {
            EXPECT_EQ(page[i], language.autoPage[i]) << "string " << 160 + i;
            EXPECT_FALSE(page[i].empty()) << "string " << 160 + i;
        }
        // The rest of the second block, strings 180 to 191, has to stay empty.
        for (int i = 4; i < 16; ++i)
            EXPECT_EQ(more[i], L"") << "string " << 176 + i;

        MenuTexts menu;
        // The checks below index the items by fixed positions, so both a missing menu and another
        // number of items end the test at once.
        ASSERT_TRUE(TrayMenu(language.langid, menu));
        EXPECT_EQ(menu.caption, L"Contex");
        ASSERT_EQ(menu.items.size(), 8u);
        for (int mode = 0; mode < 4; ++mode) {
            // `strings[0]` is no mode name, so mode 0 to 3 are strings 129 to 132. The menu
            // therefore shows the very texts of the string table.
            EXPECT_EQ(menu.items[mode], language.strings[1 + mode]) << "mode " << mode;
            // The four modes have consecutive command ids, 32772 to 32775, in the order of the
            // menu.
            EXPECT_EQ(menu.ids[mode], 32772u + mode);
        }
        // After the separator the automatic mode's item (which the program removes while no
        // rule exists), the settings' item and Hide.
        EXPECT_EQ(menu.items[4], L"");
        EXPECT_EQ(menu.items[5], language.autoSwitch);
        // The last three ids run downwards with the position: 32840, 32839 and 32838.
        EXPECT_EQ(menu.ids[5], 32840u);
        EXPECT_EQ(menu.items[6], language.settings[0]);
        EXPECT_EQ(menu.ids[6], 32839u);
        EXPECT_EQ(menu.items[7], language.hide);
        EXPECT_EQ(menu.ids[7], 32838u);
    }
    // Set equality covers both directions. Had the loop only looked each language up in
    // `expected`, a language dropped from the table would go unnoticed.
    EXPECT_EQ(present, expected);
}

// Strings 136 and 137 exist as a pair in seven languages and are empty in the other ones, while
// 138 is the same in all of them. The expected values are written here and not taken from the
// table.
TEST(Languages, EmptyIdsAndTheSevenLanguagesWithPopUpTexts) {
    const std::set<int> withPopUps = {1033, 1048, 1050, 1051, 1060, 2052, 2074};
    for (const auto& language : kLanguageTexts) {
        SCOPED_TRACE(language.langid);
        std::vector<std::wstring> strings = StringBlock(language.langid);
        // The ids are turned into indices by subtracting 128 below, which holds only for a
        // complete block.
        ASSERT_EQ(strings.size(), 16u);
        for (int id : {133, 140, 141, 142, 143})
            EXPECT_EQ(strings[id - 128], L"") << id;
        const bool popUps = withPopUps.count(language.langid) != 0;
        // Compares two truth values, so a text present in a language outside the set fails just as
        // one absent from a language inside it.
        EXPECT_EQ(!strings[136 - 128].empty(), popUps);
        EXPECT_EQ(!strings[137 - 128].empty(), popUps);
        EXPECT_EQ(strings[138 - 128], L"Tavilo.Lnk");
    }
}

// The other language tests compare the resources with a table; these expected texts do not come
// from it, so a mistake shared by table and resource shows up here.
TEST(Languages, TextsAsTheTranslatorsGaveThem) {
    // A few texts typed here by hand, so the tables themselves are checked too.
    struct Case {
        // The language and id together pick one string; the block it lies in is not part of the
        // case, so the first list may only hold ids 128 to 143 and the second only 144 to 159.
        WORD langid;
        int id;
        const wchar_t* text;
    };
    const Case cases[] = {
        {1031, 131, L"Bild"},
        {1031, 136, L""},
        {1046, 128, L"Ferramenta Tavilo"},
        {1046, 131, L"Imagem"},
        {2074, 139, L"Tavilo. Lnk"},
        {2074, 136, L"Izađi iz Tavilo"},
        {3082, 135, L"Instale el controlador de audio correcto antes de utilizar Tavilo"},
        {1041, 132, L"ミュージック"},
        {2052, 129, L"普通模式"},
        {1031, 134,
         L"Installieren Sie vor Verwendung von \"Tavilo\" den korrekten Display-Treiber."},
        {1049, 130, L"Фильм"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.langid << "/" << c.id);
        // `at` checks the range: a language without the block gives an empty vector, and the
        // access then throws and fails the test instead of reading beyond it.
        EXPECT_EQ(StringBlock(c.langid).at(c.id - 128), c.text);
    }
    // From the second block: id 155 is index 11 there. Some texts are written as escapes, which
    // leaves the expected characters independent of how the source is encoded.
    const Case shortcuts[] = {
        {1033, 155, L"Settings\u2026"},
        {1031, 156, L"Einstellungen"},
        {1031, 147, L"Von einem anderen Programm belegt"},
        {1041, 146, L"\u30e2\u30fc\u30c9 \u30d1\u30cd\u30eb\u3092\u8868\u793a(&P)"},
        {1049, 150, L"\u041e\u0442\u043c\u0435\u043d\u0430"},
        {1033, 154, L"Switch modes automatically"},
        {1031, 154, L"Modus automatisch wechseln"},
    };
    for (const auto& c : shortcuts) {
        SCOPED_TRACE(testing::Message() << c.langid << "/" << c.id);
        // The block's first id is given both to the reader and to the subtraction; the two have to
        // be the same number.
        EXPECT_EQ(StringBlock(c.langid, 144).at(c.id - 144), c.text);
    }
    MenuTexts german;
    // Positions 5 to 7 are the items after the separator, in the order the first test establishes
    // for all languages.
    ASSERT_TRUE(TrayMenu(1031, german));
    EXPECT_EQ(german.items[5], L"Modus automatisch wechseln");
    EXPECT_EQ(german.items[6], L"Einstellungen\u2026");
    EXPECT_EQ(german.items[7], L"Ausblenden");
}

// Each entry of kNeutralMenus names a language id and, in `sameAs`, the language whose menu it has
// to repeat. The texts are compared item by item, the separator included.
TEST(Languages, NeutralMenusAreThoseOfSpanishNorwegianAndSwedish) {
    for (const auto& neutral : kNeutralMenus) {
        SCOPED_TRACE(neutral.langid);
        MenuTexts menu, source;
        ASSERT_TRUE(TrayMenu(neutral.langid, menu));
        ASSERT_TRUE(TrayMenu(neutral.sameAs, source));
        EXPECT_EQ(menu.items, source.items);
        // An empty result means that no string block was found under that language, not that its
        // strings are empty, since a found block gives sixteen entries.
        EXPECT_TRUE(StringBlock(neutral.langid).empty()) << "menus only";
    }
}

// The length is that of the composed text, not of its parts: the name, three characters of
// separator and the mode's name.
TEST(Languages, EveryTooltipStaysUnderFortyCharacters) {
    for (const auto& language : kLanguageTexts)
        for (int mode = 0; mode < 4; ++mode) {
            // The first operand is made a std::wstring so that the plus signs join strings; the
            // table's texts may be bare pointers, which cannot be added.
            std::wstring tip =
                std::wstring(language.strings[0]) + L" - " + language.strings[1 + mode];
            // At most 39 UTF-16 units, the terminating null not counted. With a name of 15 units,
            // for example, 21 are left for the mode.
            EXPECT_LT(tip.size(), 40u) << language.langid << "/" << mode;
        }
}

TEST(Resources, EachIsStoredUnderItsLanguage) {
    struct Case {
        // Either one of the RT_ constants, which are small integers in the guise of a pointer, or
        // a real string for a custom type such as PNG. It can be handed to FindResourceExW but not
        // printed or compared as text, which is why the trace below shows only id and language.
        const wchar_t* type;
        WORD id;
        WORD langid;
    };
    // The same language ids as in the tests above, here in hexadecimal: 0x0409 is 1033 and 0x0804
    // is 2052.
    const Case cases[] = {
        {RT_GROUP_ICON, 128, 0x0409}, {RT_GROUP_ICON, 140, 0x0409}, {RT_GROUP_ICON, 173, 0x0409},
        {RT_GROUP_ICON, 190, 0x0804}, {RT_GROUP_ICON, 193, 0x0804}, {RT_MENU, 128, 0x0409},
        {RT_DIALOG, 100, 0x0409},     {RT_DIALOG, 101, 0x0409},     {RT_DIALOG, 102, 0x0409},
        {RT_DIALOG, 145, 0x0800},     {RT_DIALOG, 147, 0x0800},     {RT_DIALOG, 206, 0x0804},
        {L"PNG", 200, 0x0804},        {L"PNG", 214, 0x0804},        {RT_BITMAP, 205, 0x0804},
        {RT_VERSION, 1, 0x0409},      {RT_MANIFEST, 1, 0x0409},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " in " << c.langid);
        // Looked up with the language stated, because a lookup without one settles for another
        // language and would hide a resource filed under the wrong one.
        EXPECT_NE(::FindResourceExW(nullptr, c.type, MAKEINTRESOURCEW(c.id), c.langid), nullptr);
        // ... and under no other of the program's languages.
        const WORD other = c.langid == 0x0409 ? 0x0804 : 0x0409;
        // The counterpart tried is 0x0804 for entries under 0x0409, and 0x0409 for those under
        // 0x0804 or 0x0800.
        EXPECT_EQ(::FindResourceExW(nullptr, c.type, MAKEINTRESOURCEW(c.id), other), nullptr);
    }
}

// An icon group as the resource compiler stores it (RT_GROUP_ICON).
#pragma pack(push, 2)
struct IconGroupEntry {
    // Width and height are single bytes, so an image of 256 pixels is stored as 0. Whoever reads
    // them for such sizes has to translate that.
    BYTE width, height, colours, reserved;
    WORD planes, bitCount;
    // The reason for the packing: an entry is 14 bytes long and starts 6 bytes into the group.
    // With the default alignment of a DWORD the compiler would pad the structures and the fields
    // would be read from the wrong places.
    DWORD bytes;
    // The name of the RT_ICON resource that holds this image's pixels; the group itself has only
    // the directory.
    WORD id;
};
struct IconGroup {
    WORD reserved, type, count;
    // Declared with one element but followed in the resource by `count` of them, so an index up to
    // `count` - 1 is meant and the size of this structure says nothing about the resource's.
    IconGroupEntry entries[1];
};
#pragma pack(pop)

// Gives null when the group does not exist. Otherwise the result points into the module's own
// resource data, stays valid as long as the module is loaded and must not be freed or written to.
const IconGroup* FindIconGroup(WORD id) {
    HRSRC found = ::FindResourceW(nullptr, MAKEINTRESOURCEW(id), RT_GROUP_ICON);
    return found != nullptr
               ? static_cast<const IconGroup*>(::LockResource(::LoadResource(nullptr, found)))
               : nullptr;
}

// SM_CXSMICON at 96 to 288 dots per inch, in Windows' steps of 25 % (16 pixels a step of 4):
// 100, 125, 150, 175, 200, 225, 250, 275 and 300 %. 32 and 48 are also the large icon's at
// 100 % and 150 %.
const std::vector<int> kSmallIconSizes = {16, 20, 24, 28, 32, 36, 40, 44, 48};

TEST(Resources, IconGroupsHoldThirtyTwoBitImagesOfTheirSizes) {
    struct Case {
        WORD first, last;
        // In the order in which the images stand in the group, since the test compares them index
        // by index.
        std::vector<int> sizes;
    };
    // The application's and the mode icons: every small-icon size up to 300 %, and the
    // application's 128 for the large views.
    std::vector<int> application = kSmallIconSizes;
    // Ten images in all for the application: the nine small sizes and this one.
    application.push_back(128);
    // Each line covers a run of ids, both ends included, whose groups have the same sizes: 140 to
    // 143 are four icons with a single image of 82 pixels each.
    const Case cases[] = {{128, 128, application}, {140, 143, {82}}, {150, 153, {82}},
                          {160, 163, {72}},        {170, 173, {72}}, {190, 193, kSmallIconSizes}};
    for (const auto& c : cases) {
        for (WORD id = c.first; id <= c.last; ++id) {
            SCOPED_TRACE(id);
            const IconGroup* group = FindIconGroup(id);
            ASSERT_NE(group, nullptr);
            // The number has to match exactly, so an extra image fails too; it also keeps the
            // index below inside the group.
            ASSERT_EQ(group->count, c.sizes.size());
            for (size_t i = 0; i < c.sizes.size(); ++i) {
                const IconGroupEntry& entry = group->entries[i]; // NOLINT: the group's own array
                // Compared as stored. None of the listed sizes reaches 256, so the special value 0
                // does not come up here.
                EXPECT_EQ(entry.width, c.sizes[i]);
                EXPECT_EQ(entry.height, c.sizes[i]);
                EXPECT_EQ(entry.bitCount, 32);
            }
        }
    }
}

// Three icons are made for a size: the one the loader picks from the group, the one built straight
// from the image of that size, and the one built by shrinking the next larger image. The first has
// to equal the second and differ from the third.
TEST(Resources, AtEverySmallIconSizeTheLoaderGivesTheIconsOwnImageNotAStretchedNeighbour) {
    // At each size the loader's icon is the group's image of that size, pixel for pixel; an
    // icon without one would be the next larger image shrunk (the application's 128 at 48),
    // which differs, so the comparison can tell the two apart.
    auto pixels = [](HICON icon, int size) {
        // Returned empty when there is no icon to read. An icon that could be read gives size x
        // size pixels, so the two cannot be taken for equal.
        std::vector<DWORD> bits;
        // GetIconInfo hands out new bitmaps for colour and mask, and the caller has to delete
        // both; with this many icons in a loop they would otherwise pile up.
        ICONINFO info{};
        if (icon == nullptr || !::GetIconInfo(icon, &info))
            return bits;
        BITMAPINFO format{};
        format.bmiHeader.biSize = sizeof(format.bmiHeader);
        format.bmiHeader.biWidth = size;
        // A negative height asks for the rows from the top down. Both icons of a comparison are
        // read in the same format, so equal vectors mean equal pixels.
        format.bmiHeader.biHeight = -size;
        format.bmiHeader.biPlanes = 1;
        format.bmiHeader.biBitCount = 32;
        // At 32 bits a pixel the rows need no padding, so size x size values are exactly what
        // GetDIBits writes.
        bits.resize(static_cast<size_t>(size) * size);
        HDC screen = ::GetDC(nullptr);
        ::GetDIBits(screen, info.hbmColor, 0, size, bits.data(), &format, DIB_RGB_COLORS);
        ::ReleaseDC(nullptr, screen);
        ::DeleteObject(info.hbmColor);
        ::DeleteObject(info.hbmMask);
        return bits;
    };
    auto fromImage = [](WORD id, int size) {
        // Takes one RT_ICON image by its own id, not through the group, so no choice among sizes
        // takes place.
        HRSRC image = ::FindResourceW(nullptr, MAKEINTRESOURCEW(id), RT_ICON);
        // TRUE asks for an icon and not a cursor, and 0x00030000 is the format version that
        // Windows expects here. An image of another size is stretched to `size`, which is how the
        // shrunken neighbour below is made.
        return ::CreateIconFromResourceEx(
            static_cast<PBYTE>(::LockResource(::LoadResource(nullptr, image))),
            ::SizeofResource(nullptr, image), TRUE, 0x00030000, size, size, LR_DEFAULTCOLOR);
    };
    for (WORD groupId : {WORD{IDR_MAINFRAME}, WORD{IDI_MODE_NORMAL}, WORD{IDI_MODE_MOVIE},
                         WORD{IDI_MODE_PICTURE}, WORD{IDI_MODE_MUSIC}}) {
        const IconGroup* group = FindIconGroup(groupId);
        ASSERT_NE(group, nullptr) << groupId;
        for (int size : kSmallIconSizes) {
            // Both the group and the size are in the message, as each of the five groups is tried
            // at nine sizes.
            SCOPED_TRACE(testing::Message() << "icon " << groupId << " at " << size);
            // The group's image of this size, and the smallest larger one.
            WORD own = 0, larger = 0;
            // Meaningful only once `larger` is set; an id of 0 stands for no image found yet.
            int largerSize = 0;
            for (WORD i = 0; i < group->count; ++i) {
                const IconGroupEntry& entry = group->entries[i]; // NOLINT: the group's own array
                // The stored byte 0 means 256 pixels. Left as 0, the largest image would count as
                // smaller than any size asked for.
                const int width = entry.width == 0 ? 256 : entry.width;
                if (width == size)
                    own = entry.id;
                else if (width > size && (larger == 0 || width < largerSize)) {
                    // Keeps the smallest of the larger images whatever their order in the group.
                    // For the application at 16 that is 20 and at 48 it is 128; a mode icon at 48
                    // has none, and `larger` stays 0.
                    larger = entry.id;
                    largerSize = width;
                }
            }
            // Without this image the comparison would have nothing to compare with, and looking up
            // id 0 would be pointless.
            ASSERT_NE(own, 0) << "no image of its own: the loader would stretch a neighbour";
            HICON ownIcon = fromImage(own, size);
            // Loaded without LR_SHARED, so the icon belongs to the test and has to be destroyed,
            // as do the two made from images.
            auto loaded = static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr),
                                                          MAKEINTRESOURCEW(groupId), IMAGE_ICON,
                                                          size, size, LR_DEFAULTCOLOR));
            ASSERT_NE(loaded, nullptr);
            EXPECT_EQ(pixels(loaded, size), pixels(ownIcon, size));
            // At a group's largest size there is no larger neighbour, so only the first comparison
            // is made there.
            if (larger != 0) {
                HICON shrunk = fromImage(larger, size);
                // Shows that the equality above means something: were the shrunken neighbour the
                // same pixel for pixel, a stretched image could pass for the right one.
                EXPECT_NE(pixels(loaded, size), pixels(shrunk, size));
                ::DestroyIcon(shrunk);
            }
            ::DestroyIcon(ownIcon);
            ::DestroyIcon(loaded);
        }
    }
}

// The program is expected in the same directory as the running test executable: from
// C:\\out\\tests.exe this makes C:\\out\\TaviloStudio.exe. The two tests that read the built
// program depend on that placement.
std::wstring ProgramPath() {
    wchar_t path[MAX_PATH];
    DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dir(path, length);
    // Cut before the last separator of either kind, and the new name brings its own backslash.
    return dir.substr(0, dir.find_last_of(L"\\/")) + L"\\TaviloStudio.exe";
}

TEST(Resources, VersionRecordOfTheBuiltProgram) {
    const std::wstring program = ProgramPath();
    DWORD handle = 0;
    // A size of 0 means that the file is missing or has no version record, so the assertion after
    // it covers both. The handle is only there because the call demands it.
    DWORD size = ::GetFileVersionInfoSizeW(program.c_str(), &handle);
    ASSERT_GT(size, 0u);
    std::vector<BYTE> data(size);
    ASSERT_TRUE(::GetFileVersionInfoW(program.c_str(), 0, size, data.data()));

    // VerQueryValueW hands out pointers into `data` and copies nothing, so the buffer has to
    // outlive `fixed`, `translation` and each `text` below.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(::VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00030000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00010000u);
    // The numeric product version is zero although the ProductVersion text says 3.0; the two are
    // separate fields and both are fixed by this test.
    EXPECT_EQ(fixed->dwProductVersionMS, 0u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0u);
    EXPECT_EQ(fixed->dwFileFlagsMask, 0x3Fu);
    EXPECT_EQ(fixed->dwFileFlags, 0u);
    EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS__WINDOWS32));
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    // An array of pairs, of which the first is checked: the language and the code page of the
    // texts.
    WORD* translation = nullptr;
    ASSERT_TRUE(::VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation",
                                 reinterpret_cast<void**>(&translation), &length));
    EXPECT_EQ(translation[0], 0x0409);
    // 0x04E4 is code page 1252. Language and code page in hexadecimal, joined, are the name
    // 040904e4 of the string table that the loop below reads, so a change here has to be made
    // there too.
    EXPECT_EQ(translation[1], 0x04E4);

    struct Field {
        const wchar_t* name;
        const wchar_t* value; // null: any non-empty text
    };
    const Field fields[] = {
        {L"FileVersion", L"3, 0, 1, 0"},
        {L"InternalName", L"TaviloStudio.exe"},
        {L"OriginalFilename", L"TaviloStudio.exe"},
        {L"ProductVersion", L"3.0"},
        {L"CompanyName", nullptr},
        {L"FileDescription", nullptr},
        {L"ProductName", nullptr},
        {L"LegalCopyright", nullptr},
    };
    for (const auto& field : fields) {
        // The name is a wide string, which a trace message cannot take as it is, so it is printed
        // into a narrow one first.
        SCOPED_TRACE(testing::PrintToString(std::wstring(field.name)));
        wchar_t* text = nullptr;
        // Each text has its own path below the table named by language and code page. A field that
        // is absent makes the query fail, which also holds for those without a fixed value.
        std::wstring path = std::wstring(L"\\StringFileInfo\\040904e4\\") + field.name;
        ASSERT_TRUE(
            ::VerQueryValueW(data.data(), path.c_str(), reinterpret_cast<void**>(&text), &length));
        // The fields with a null value have to exist and say something, but their wording is left
        // open.
        if (field.value != nullptr)
            EXPECT_STREQ(text, field.value);
        else
            EXPECT_GT(wcslen(text), 0u);
    }
}

TEST(Resources, ManifestOfTheBuiltProgram) {
    // Loaded as data only: the program's resources can be read, but none of its code runs and its
    // imports are not resolved.
    HMODULE program = ::LoadLibraryExW(ProgramPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(program, nullptr);
    HRSRC found = ::FindResourceW(program, MAKEINTRESOURCEW(1), RT_MANIFEST);
    ASSERT_NE(found, nullptr);
    // Built with the resource's size, because the text in the resource has no terminating null. It
    // is a copy, so it does not depend on the library once made.
    std::string manifest(static_cast<const char*>(::LockResource(::LoadResource(program, found))),
                         ::SizeofResource(program, found));
    // Each piece is looked for literally, so the order of the attributes and the single spaces
    // between them matter. A manifest that says the same in another layout fails here.
    for (const char* setting :
         {"name=\"TaviloStudio.exe.manifest\" version=\"1.0.0.0\" processorArchitecture=\"*\" "
          "type=\"win32\"",
          "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
          "processorArchitecture=\"amd64\" publicKeyToken=\"6595b64144ccf1df\" language=\"*\"",
          "level=\"asInvoker\" uiAccess=\"false\"",
          // Per-monitor awareness (version 2) from Windows 10 1703 on. Windows 10 1607 reads
          // the 2016 namespace's list too, knows no version 2 and takes the next it knows, the
          // system's DPI; older Windows reads only dpiAware.
          "<dpiAware "
          "xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true</dpiAware>",
          "<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">"
          "PerMonitorV2, System</dpiAwareness>"})
        EXPECT_NE(manifest.find(setting), std::string::npos) << setting;
    ::FreeLibrary(program);
}

// Each of the five rows pairs an icon, ids 1010 to 1014, with a label, ids 1000 to 1004.
TEST(Resources, FiveIconDialogHasItsControls) {
    // The dialog procedure handles nothing, so what is checked is the template as stored, before
    // any program code fills it in.
    HWND dialog = ::CreateDialogParamW(
        ::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(101), nullptr,
        [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
    ASSERT_NE(dialog, nullptr);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        HWND icon = ::GetDlgItem(dialog, 1010 + i);
        ASSERT_NE(icon, nullptr);
        // The last icon alone starts out disabled. The comparison with FALSE turns the BOOL into a
        // bool, since any non-zero value means true.
        EXPECT_EQ(::IsWindowEnabled(icon) != FALSE, i != 4);
        wchar_t text[16] = {};
        ::GetDlgItemTextW(dialog, 1000 + i, text, 16);
        EXPECT_STREQ(text, L"Mode");
    }
    ::DestroyWindow(dialog);
}

// Looks at the static texts as they stand in the template: each has to fit its control when
// wrapped, and on one line has to leave a tenth of the width free.
TEST(Resources, AboutBoxTextsFitTheirControlsOnOneLine) {
    HWND dialog = ::CreateDialogParamW(
        ::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(100), nullptr,
        [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
    ASSERT_NE(dialog, nullptr);
    // Counts the texts really measured. It travels through the callback's LPARAM because a lambda
    // passed to the API cannot capture.
    int lines = 0;
    ::EnumChildWindows(
        dialog,
        [](HWND control, LPARAM param) -> BOOL {
            wchar_t cls[16] = {}, text[128] = {};
            ::GetClassNameW(control, cls, 16);
            ::GetWindowTextW(control, text, 128);
            // The kinds of static control are values within the masked bits and not single flags,
            // so they have to be masked out and compared as a whole.
            const LONG type = ::GetWindowLongW(control, GWL_STYLE) & SS_TYPEMASK;
            // Skips other classes, icons and empty statics; returning TRUE goes on with the next
            // control.
            if (_wcsicmp(cls, L"Static") != 0 || type == SS_ICON || text[0] == L'\0')
                return TRUE;
            ++*reinterpret_cast<int*>(param);
            SCOPED_TRACE(testing::PrintToString(std::wstring(text)));
            RECT client{};
            ::GetClientRect(control, &client);
            // Measured in the dialog's own font, wrapped as the control wraps it.
            HDC dc = ::GetDC(control);
            // A new device context holds the system font, so the control's font has to be selected
            // or the widths would be those of another font.
            HGDIOBJ old = ::SelectObject(
                dc, reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)));
            // DT_CALCRECT draws nothing and overwrites the rectangle with the size needed. It
            // takes the given width as the one to wrap at, so both measurements start from a fresh
            // copy of the client area.
            RECT wrapped = client;
            ::DrawTextW(dc, text, -1, &wrapped, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
            RECT line = client;
            ::DrawTextW(dc, text, -1, &line, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
            ::SelectObject(dc, old);
            ::ReleaseDC(control, dc);
            // An expectation, as an assertion would return without a value and the callback has to
            // return one.
            EXPECT_LE(wrapped.bottom - wrapped.top, client.bottom) << "wraps out of sight";
            // Room to spare for fonts a little wider than this one.
            EXPECT_LE((line.right - line.left) * 10, client.right * 9)
                << (line.right - line.left) << " of " << client.right << " pixels";
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&lines));
    // Fails when the filter above lets through more or fewer than two texts, so the test cannot
    // pass without having measured anything.
    EXPECT_EQ(lines, 2);
    ::DestroyWindow(dialog);
}

// How `text` lays out in `control`'s client area, in the control's own font: the one line it
// takes unwrapped, and the rectangle it takes wrapped at the control's width.
struct TextLayout {
    // `line` is a size, while `wrapped` keeps the client area's origin at 0, 0, so its right and
    // bottom can be compared directly with those of `client`.
    SIZE line{};
    RECT wrapped{};
    RECT client{};
};
// `prefix` is either 0, where an ampersand marks the mnemonic and takes no width, or DT_NOPREFIX,
// where it is measured as an ordinary character. It has to match how the control shows the text.
// The text need not be the control's own, so one control can be tried with every language.
TextLayout LayOut(HWND control, const std::wstring& text, UINT prefix) {
    TextLayout layout;
    ::GetClientRect(control, &layout.client);
    HDC dc = ::GetDC(control);
    HGDIOBJ old =
        ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)));
    RECT line = layout.client;
    ::DrawTextW(dc, text.c_str(), -1, &line, DT_CALCRECT | DT_SINGLELINE | prefix);
    layout.line = {line.right - line.left, line.bottom - line.top};
    // When one word is wider than the area, DT_WORDBREAK cannot break it and DT_CALCRECT widens
    // the rectangle instead. That is why callers compare the right edge as well as the bottom.
    layout.wrapped = layout.client;
    ::DrawTextW(dc, text.c_str(), -1, &layout.wrapped, DT_CALCRECT | DT_WORDBREAK | prefix);
    ::SelectObject(dc, old);
    ::ReleaseDC(control, dc);
    return layout;
}

// One window and one page are created and used for all languages: the placement of the page's
// controls is checked once, then each language's texts are measured in them without being set.
TEST(Resources, SettingsWindowTextsFitTheirControlsInEveryLanguage) {
    // Comes before the dialogs: a dialog cannot be created while the window class of one of its
    // controls is unknown.
    ASSERT_TRUE(CShortcutsPage::RegisterHotkeyControl());
    auto create = [](UINT id) {
        return ::CreateDialogParamW(
            ::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), nullptr,
            [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
    };
    // The settings window as its template has it: as wide as the shortcuts page and its
    // margins, which is the narrowest the window lays itself out.
    HWND window = create(IDD_SETTINGS);
    ASSERT_NE(window, nullptr);
    // The page, in the window as the window shows it.
    HWND dialog = ::CreateDialogParamW(
        ::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_SHORTCUTS_PAGE), window,
        [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
    // Both dialogs stay open to the end of the test, since the labels are measured in the page and
    // the buttons, tabs and caption in the window.
    ASSERT_NE(dialog, nullptr);
    RECT dialogClient{};
    ::GetClientRect(dialog, &dialogClient);
    // Every control inside the page, and none over another.
    std::vector<std::pair<int, RECT>> placed;
    // Five rows of label, input field and status text, fifteen controls; a row's ids are the base
    // id plus the slot.
    for (int slot = 0; slot < 5; ++slot)
        for (int id : {IDC_HOTKEY_LABEL + slot, IDC_HOTKEY + slot, IDC_HOTKEY_STATUS + slot})
            placed.emplace_back(id, RECT{});
    for (auto& [id, rect] : placed) {
        // Bound by reference, so the rectangle found here is stored in `placed` for the comparison
        // of pairs below.
        HWND control = ::GetDlgItem(dialog, id);
        ASSERT_NE(control, nullptr) << id;
        ::GetWindowRect(control, &rect);
        ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
        // The rectangle has been turned from screen into page coordinates, whose origin is the
        // client area's corner, so 0 and the client size are the limits.
        EXPECT_GE(rect.left, 0) << id;
        EXPECT_GE(rect.top, 0) << id;
        EXPECT_LE(rect.right, dialogClient.right) << id;
        EXPECT_LE(rect.bottom, dialogClient.bottom) << id;
    }
    for (size_t i = 0; i < placed.size(); ++i)
        for (size_t j = i + 1; j < placed.size(); ++j) {
            // Right and bottom edges do not belong to a rectangle, so controls that only touch
            // pass: one ending at 100 and one starting at 100 have nothing in common.
            RECT both{};
            EXPECT_FALSE(::IntersectRect(&both, &placed[i].second, &placed[j].second))
                << placed[i].first << " over " << placed[j].first;
        }

    for (const auto& language : kLanguageTexts) {
        SCOPED_TRACE(language.langid);
        // The labels as the dialog writes them: the panel's text, then "&1  Normal" and on.
        for (int slot = 0; slot < 5; ++slot) {
            // Slot 0 is the panel; slots 1 to 4 are the modes, whose names happen to have the same
            // index in `strings`, as index 0 there is no mode.
            const std::wstring text =
                slot == 0 ? std::wstring(language.shortcuts[IDS_HOTKEYS_PANEL - 144])
                          : L"&" + std::to_wstring(slot) + L"  " + language.strings[slot];
            SCOPED_TRACE(testing::PrintToString(text));
            // Measured with prefix 0, as the ampersand before the digit is a mnemonic and is not
            // drawn.
            TextLayout layout = LayOut(::GetDlgItem(dialog, IDC_HOTKEY_LABEL + slot), text, 0);
            // Wrapped onto the lines the label has, no word wider than it.
            EXPECT_LE(layout.wrapped.right, layout.client.right)
                << layout.line.cx << " of " << layout.client.right << " pixels";
            EXPECT_LE(layout.wrapped.bottom, layout.client.bottom) << "wraps out of sight";
        }
        // The texts about a repeated combination with each field's name they can carry.
        std::vector<std::wstring> statuses = {language.shortcuts[IDS_HOTKEYS_IN_USE - 144],
                                              language.shortcuts[IDS_HOTKEYS_BY_POLICY - 144]};
        for (int id : {IDS_HOTKEYS_SAME_AS_POLICY, IDS_HOTKEYS_SAME_AS})
            for (int slot = 0; slot < 5; ++slot) {
                // A copy for each field's name, because the placeholder is replaced in it. Two
                // texts with five names each and the two without a name make twelve statuses.
                std::wstring text = language.shortcuts[id - 144];
                const std::wstring name =
                    HotkeySlotName(slot == 0 ? language.shortcuts[IDS_HOTKEYS_PANEL - 144]
                                             : language.strings[slot]);
                // The placeholder is two characters long and may stand anywhere in the sentence,
                // as the word order differs between languages; a text without it is measured
                // unchanged.
                if (size_t at = text.find(L"%1"); at != std::wstring::npos)
                    text.replace(at, 2, name);
                statuses.push_back(text);
            }
        for (const std::wstring& text : statuses) {
            SCOPED_TRACE(testing::PrintToString(text));
            // All twelve are measured in the first row's status control. With DT_NOPREFIX an
            // ampersand counts towards the width.
            TextLayout layout = LayOut(::GetDlgItem(dialog, IDC_HOTKEY_STATUS), text, DT_NOPREFIX);
            EXPECT_LE(layout.wrapped.right, layout.client.right)
                << layout.line.cx << " of " << layout.client.right << " pixels";
            EXPECT_LE(layout.wrapped.bottom, layout.client.bottom) << "wraps out of sight";
        }
        // The window's buttons: the text on one line inside the frame, with a few pixels to
        // either side.
        for (auto [id, text] : {std::pair{IDOK, IDS_HOTKEYS_OK}, {IDCANCEL, IDS_HOTKEYS_CANCEL}}) {
            const std::wstring label = language.shortcuts[text - 144];
            SCOPED_TRACE(testing::PrintToString(label));
            TextLayout layout = LayOut(::GetDlgItem(window, id), label, 0);
            // The 12 pixels are for both sides together: a button with a client width of 75 takes
            // a text of up to 63.
            EXPECT_LE(layout.line.cx + 12, layout.client.right)
                << layout.line.cx << " of " << layout.client.right << " pixels";
        }
        // The tabs' titles in one row inside the tab control, as the control itself lays
        // them out in the window's font.
        HWND tabs = ::GetDlgItem(window, IDC_SETTINGS_TABS);
        ASSERT_NE(tabs, nullptr);
        // Not const, because the tab item's text pointer is to writable characters even when a tab
        // is only inserted.
        std::wstring titles[] = {language.shortcuts[IDS_HOTKEYS_CAPTION - 144],
                                 language.autoPage[IDS_AUTO_TITLE - 160]};
        // Each title is added behind the ones there. The control is emptied again after measuring,
        // or the tabs of one language would still take up room when the next is measured.
        for (std::wstring& title : titles) {
            ASSERT_FALSE(title.empty());
            TCITEMW item{};
            item.mask = TCIF_TEXT;
            item.pszText = title.data();
            ::SendMessageW(tabs, TCM_INSERTITEMW, ::SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0),
                           reinterpret_cast<LPARAM>(&item));
        }
        RECT tabsClient{}, last{};
        ::GetClientRect(tabs, &tabsClient);
        ::SendMessageW(tabs, TCM_GETITEMRECT, std::size(titles) - 1,
                       reinterpret_cast<LPARAM>(&last));
        // A control that allows several rows would wrap the titles and keep the last tab inside
        // the window, so the row count is checked besides the right edge.
        EXPECT_EQ(::SendMessageW(tabs, TCM_GETROWCOUNT, 0, 0), 1);
        EXPECT_LE(last.right, tabsClient.right) << "the tabs' titles are wider than the window";
        ::SendMessageW(tabs, TCM_DELETEALLITEMS, 0, 0);
        // The caption in the title bar's font, beside the close button, inside the window.
        {
            // Index 1 of the pair: the caption, not the menu item, which may carry an ellipsis.
            const std::wstring caption =
                language.settings[IDS_SETTINGS_CAPTION - IDS_SETTINGS_MENU];
            SCOPED_TRACE(testing::PrintToString(caption));
            NONCLIENTMETRICSW metrics{};
            // Has to be set before the call, as Windows tells from it which form of the structure
            // it is given.
            metrics.cbSize = sizeof(metrics);
            ASSERT_TRUE(
                ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0));
            // The caption is drawn by the system in a font of its own and not in the dialog's, so
            // it cannot be measured with LayOut.
            HFONT font = ::CreateFontIndirectW(&metrics.lfCaptionFont);
            HDC dc = ::GetDC(window);
            HGDIOBJ old = ::SelectObject(dc, font);
            SIZE size{};
            ::GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &size);
            ::SelectObject(dc, old);
            ::ReleaseDC(window, dc);
            ::DeleteObject(font);
            RECT frame{};
            ::GetWindowRect(window, &frame);
            // Three caption buttons' widths are set aside next to the text: at 18 pixels each, 54.
            // The whole window's width counts here, as the title bar lies outside the client area.
            EXPECT_LE(size.cx + 3 * metrics.iCaptionWidth, frame.right - frame.left);
        }
    }
    ::DestroyWindow(dialog);
    ::DestroyWindow(window);
}

// The mnemonic of a label or a button ("&Add…", "追加(&A)…"), upper case; 0 without one.
wchar_t MnemonicOf(const std::wstring& text) {
    // Stops one short of the end, so the character after an ampersand can be read; a lone
    // ampersand at the very end marks nothing.
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        // A doubled ampersand is a literal one. Both characters are stepped over, or the second
        // would be taken for a mark: "A && &B" gives B.
        if (text[i] == L'&' && text[i + 1] == L'&') {
            ++i;
            continue;
        }
        if (text[i] == L'&')
            return static_cast<wchar_t>(std::towupper(text[i + 1]));
    }
    return 0;
}

TEST(Languages, EachPageControlOfTheAutomaticModesHasItsOwnMnemonic) {
    for (const auto& language : kLanguageTexts) {
        SCOPED_TRACE(language.langid);
        // New for each language, since mnemonics only have to differ within one page.
        std::set<wchar_t> seen;
        // The switch, the list's label, the mode's label, the full-screen check box and the
        // three buttons.
        for (int id : {IDS_AUTO_SWITCH, IDS_AUTO_LIST_LABEL, IDS_AUTO_MODE_LABEL,
                       IDS_AUTO_FULL_SCREEN, IDS_AUTO_ADD, IDS_AUTO_BROWSE, IDS_AUTO_REMOVE}) {
            const wchar_t mnemonic = MnemonicOf(language.autoPage[id - 160]);
            EXPECT_NE(mnemonic, 0) << "string " << id;
            // The insertion reports false when the letter is already there. The letters arrive in
            // upper case, so a and A count as the same key.
            EXPECT_TRUE(seen.insert(mnemonic).second) << "string " << id << " repeats a mnemonic";
        }
        // This label stands in the Add dialog, so its letter may repeat one used on the page; it
        // only has to have one.
        EXPECT_NE(MnemonicOf(language.autoPage[IDS_ADD_LIST_LABEL - 160]), 0);
    }
}

// Every control of `ids` inside `dialog`'s client area, and none over another.
void ExpectPlacedApart(HWND dialog, const std::vector<int>& ids) {
    RECT dialogClient{};
    ::GetClientRect(dialog, &dialogClient);
    std::vector<std::pair<int, RECT>> placed;
    for (int id : ids) {
        HWND control = ::GetDlgItem(dialog, id);
        // In a helper an assertion ends the helper alone: the calling test goes on, but the
        // remaining controls and the overlaps are then not checked.
        ASSERT_NE(control, nullptr) << id;
        RECT rect{};
        ::GetWindowRect(control, &rect);
        ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
        // A drop-down list's window reaches down over its list: only its field counts.
        wchar_t cls[32] = {};
        ::GetClassNameW(control, cls, 32);
        // Asked with -1, CB_GETITEMHEIGHT gives the height of the selection field and not of a
        // list row; with 6 pixels added, a field of 16 counts as 22 high. Taking the window's full
        // height could report an overlap with the controls below it.
        if (_wcsicmp(cls, L"ComboBox") == 0)
            rect.bottom = rect.top +
                          static_cast<LONG>(::SendMessageW(control, CB_GETITEMHEIGHT,
                                                           static_cast<WPARAM>(-1), 0)) +
                          6;
        EXPECT_GE(rect.left, 0) << id;
        EXPECT_GE(rect.top, 0) << id;
        EXPECT_LE(rect.right, dialogClient.right) << id;
        EXPECT_LE(rect.bottom, dialogClient.bottom) << id;
        placed.emplace_back(id, rect);
    }
    for (size_t i = 0; i < placed.size(); ++i)
        for (size_t j = i + 1; j < placed.size(); ++j) {
            // Only the return value matters, but the call needs a rectangle to write to. Touching
            // edges do not count as overlapping.
            RECT both{};
            EXPECT_FALSE(::IntersectRect(&both, &placed[i].second, &placed[j].second))
                << placed[i].first << " over " << placed[j].first;
        }
}

// A text on one line inside a control, with `spare` pixels left (a check box's box, a
// button's frame).
void ExpectOneLine(HWND control, const std::wstring& text, int spare) {
    SCOPED_TRACE(testing::PrintToString(text));
    // Measured with prefix 0, so the mnemonic's ampersand takes no width.
    TextLayout layout = LayOut(control, text, 0);
    EXPECT_LE(layout.line.cx + spare, layout.client.right)
        << layout.line.cx << " of " << layout.client.right << " pixels";
}
// A text wrapped onto the lines a control has, no word wider than it.
void ExpectWrapped(HWND control, const std::wstring& text, UINT prefix) {
    SCOPED_TRACE(testing::PrintToString(text));
    // `prefix` is left to the caller because labels have mnemonics while plain messages show an
    // ampersand as it is.
    TextLayout layout = LayOut(control, text, prefix);
    // A single word too wide for the control pushes this edge out, and too many lines push out the
    // bottom, so the two checks catch different faults.
    EXPECT_LE(layout.wrapped.right, layout.client.right)
        << layout.line.cx << " of " << layout.client.right << " pixels";
    EXPECT_LE(layout.wrapped.bottom, layout.client.bottom) << "wraps out of sight";
}

// Page and Add dialog are created once from their templates; each language's texts are then
// measured in their controls without being set, so no language affects the next.
TEST(Resources, AutoModePageTextsFitTheirControlsInEveryLanguage) {
    // Has to come first, for the page cannot be created while the class of a control in it is not
    // registered.
    ASSERT_TRUE(CAutoModePage::RegisterListControl());
    auto noDialogProc = [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; };
    // The page is a child: a window to hold it, as the settings window does.
    HWND host = ::CreateWindowExW(0, L"Static", L"", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(host, nullptr);
    HWND page = ::CreateDialogParamW(::GetModuleHandleW(nullptr),
                                     MAKEINTRESOURCEW(IDD_SETTINGS_AUTO), host, noDialogProc, 0);
    ASSERT_NE(page, nullptr);
    HWND add = ::CreateDialogParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_ADD_PROGRAM),
                                    nullptr, noDialogProc, 0);
    ASSERT_NE(add, nullptr);
    ExpectPlacedApart(page, {IDC_AUTO_SWITCH, IDC_AUTO_LIST_LABEL, IDC_AUTO_LIST, IDC_AUTO_LOCKED,
                             IDC_AUTO_MODE_LABEL, IDC_AUTO_MODE, IDC_AUTO_FULL_SCREEN, IDC_AUTO_ADD,
                             IDC_AUTO_BROWSE, IDC_AUTO_REMOVE});
    ExpectPlacedApart(add, {IDC_ADD_LIST_LABEL, IDC_ADD_LIST, IDOK, IDCANCEL});
    // The width in a check box that the text cannot use. It depends on the system's metrics, so it
    // is asked for and not fixed.
    const int checkBox = ::GetSystemMetrics(SM_CXMENUCHECK) + 8; // the box and its gap
    HWND list = ::GetDlgItem(page, IDC_AUTO_LIST);
    RECT listClient{};
    ::GetClientRect(list, &listClient);

    for (const auto& language : kLanguageTexts) {
        SCOPED_TRACE(language.langid);
        // The page's texts by id: string 160 is index 0, and the twenty run on without a gap over
        // both blocks.
        auto text = [&](int id) { return std::wstring(language.autoPage[id - 160]); };
        ExpectOneLine(::GetDlgItem(page, IDC_AUTO_SWITCH), text(IDS_AUTO_SWITCH), checkBox);
        ExpectOneLine(::GetDlgItem(page, IDC_AUTO_FULL_SCREEN), text(IDS_AUTO_FULL_SCREEN),
                      checkBox);
        ExpectWrapped(::GetDlgItem(page, IDC_AUTO_LIST_LABEL), text(IDS_AUTO_LIST_LABEL), 0);
        ExpectWrapped(::GetDlgItem(page, IDC_AUTO_MODE_LABEL), text(IDS_AUTO_MODE_LABEL), 0);
        ExpectWrapped(::GetDlgItem(page, IDC_AUTO_LOCKED), text(IDS_AUTO_LOCKED), DT_NOPREFIX);
        // The same control shows either of two messages, so both have to fit it.
        ExpectWrapped(::GetDlgItem(page, IDC_AUTO_LOCKED), text(IDS_AUTO_NOT_SAVED), DT_NOPREFIX);
        // The first pair is spelled out because the type of the list is taken from it; the ones in
        // bare braces follow it.
        for (auto [id, textId] : {std::pair{IDC_AUTO_ADD, IDS_AUTO_ADD},
                                  {IDC_AUTO_BROWSE, IDS_AUTO_BROWSE},
                                  {IDC_AUTO_REMOVE, IDS_AUTO_REMOVE}})
            ExpectOneLine(::GetDlgItem(page, id), text(textId), 12);
        // The mode's names in its combo box, beside its arrow.
        for (int mode = 0; mode < 4; ++mode)
            ExpectOneLine(::GetDlgItem(page, IDC_AUTO_MODE), language.strings[1 + mode],
                          ::GetSystemMetrics(SM_CXVSCROLL) + 8);
        // The list's columns as the page sizes them: the three short ones as wide as their
        // widest text, and a quarter of the list at least left to the program's name.
        auto widest = [&](std::vector<std::wstring> texts) {
            // Starts from 0, so the result is the widest text's width and 16 pixels on top: widths
            // of 40, 62 and 51 give 78.
            int width = 0;
            for (const std::wstring& t : texts)
                width = std::max(width, static_cast<int>(LayOut(list, t, DT_NOPREFIX).line.cx));
            return width + 16;
        };
        // A column has to hold its heading as well as its possible contents, so both go into the
        // comparison: for the mode the heading and four names, for full screen the heading, yes
        // and no.
        const int columns =
            widest({text(IDS_AUTO_COLUMN_MODE), language.strings[1], language.strings[2],
                    language.strings[3], language.strings[4]}) +
            widest({text(IDS_AUTO_COLUMN_FULL_SCREEN), text(IDS_AUTO_YES), text(IDS_AUTO_NO)}) +
            widest({text(IDS_AUTO_COLUMN_SET_BY), text(IDS_AUTO_ADMINISTRATOR)});
        // The scroll bar's width is counted even though it shows only with a long list. In a list
        // 400 pixels wide with a bar of 17, the three columns may take 283, as 100 stay for the
        // name.
        EXPECT_LE(columns + listClient.right / 4 + ::GetSystemMetrics(SM_CXVSCROLL),
                  listClient.right)
            << "the columns leave no room for the program's name";
        // The Add dialog.
        ExpectWrapped(::GetDlgItem(add, IDC_ADD_LIST_LABEL), text(IDS_ADD_LIST_LABEL), 0);
        // These two captions come from the shortcuts' block: the Add dialog uses the same texts as
        // the settings window, but its buttons can be of another size and are measured separately.
        ExpectOneLine(::GetDlgItem(add, IDOK), language.shortcuts[IDS_HOTKEYS_OK - 144], 12);
        ExpectOneLine(::GetDlgItem(add, IDCANCEL), language.shortcuts[IDS_HOTKEYS_CANCEL - 144],
                      12);
    }
    ::DestroyWindow(add);
    ::DestroyWindow(page);
    ::DestroyWindow(host);
}

} // namespace
