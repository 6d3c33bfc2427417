// The shortcuts' stored words: which decode to a combination, which registry values count as
// one, where the administrator's value wins or holds a shortcut off, how keys are named, and
// the full-screen rule's geometry.
#include "engine/Hotkeys.h"
#include "frame/FullScreen.h"

#include <commctrl.h>

#include <gtest/gtest.h>

namespace {

// The two places a shortcut's word is stored: the tests put the user's value under this path in
// HKEY_CURRENT_USER and the administrator's under kPolicyPath in HKEY_LOCAL_MACHINE. They write to
// the real registry, so the run needs write access to both keys.
constexpr wchar_t kSettingPath[] = L"Software\\Pirwen\\Tavilo\\Setting";
constexpr wchar_t kPolicyPath[] = L"Software\\Policies\\Pirwen\\Tavilo";

// The word holds the virtual key in its low byte and the HOTKEYF_ flags in the next, with 0x1000
// for the Windows key. Ctrl+Alt+1 is (2 | 4) << 8 | 0x31 = 0x0631. The flags must be translated,
// not copied: HOTKEYF_SHIFT is 1 and HOTKEYF_ALT is 4, while MOD_ALT is 1 and MOD_SHIFT is 4.
TEST(HotkeyWord, DecodesOnlyACombinationWithAKeyAndAModifier) {
    struct Case {
        const char* name;
        DWORD word;
        bool on;
        UINT modifiers, vk;
    };
    // A bit above 0x1000 spoils the whole word instead of being masked away: 0x2000 | 0x0200 |
    // 0x41 = 0x2241 would otherwise pass as Ctrl+A. The extended flag is accepted beside a
    // modifier but does not count as one.
    const Case cases[] = {
        {"Ctrl+Alt+1", (HOTKEYF_CONTROL | HOTKEYF_ALT) << 8 | '1', true, MOD_CONTROL | MOD_ALT,
         '1'},
        {"Shift+F5", HOTKEYF_SHIFT << 8 | VK_F5, true, MOD_SHIFT, VK_F5},
        {"Alt alone with a key", HOTKEYF_ALT << 8 | 'M', true, MOD_ALT, 'M'},
        {"the Windows key", 0x1000 | 'P', true, MOD_WIN, 'P'},
        {"all four", 0x1000 | (HOTKEYF_SHIFT | HOTKEYF_CONTROL | HOTKEYF_ALT) << 8 | 'K', true,
         MOD_WIN | MOD_SHIFT | MOD_CONTROL | MOD_ALT, 'K'},
        {"extended key keeps its modifiers", (HOTKEYF_CONTROL | HOTKEYF_EXT) << 8 | VK_HOME, true,
         MOD_CONTROL, VK_HOME},
        {"zero", 0, false, 0, 0},
        {"no modifier", 'A', false, 0, 0},
        {"the extended flag is no modifier", HOTKEYF_EXT << 8 | VK_HOME, false, 0, 0},
        {"modifiers without a key", (HOTKEYF_CONTROL | HOTKEYF_ALT) << 8, false, 0, 0},
        {"Windows key without a key", 0x1000, false, 0, 0},
        {"a bit above the Windows key", 0x2000 | HOTKEYF_CONTROL << 8 | 'A', false, 0, 0},
        {"the top bit", 0x80000000u | HOTKEYF_CONTROL << 8 | 'A', false, 0, 0},
        {"all bits", 0xFFFFFFFFu, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<HotkeyCombination> combination = DecodeHotkeyWord(c.word);
        // ASSERT, because the lines below dereference the optional, which must hold a value when
        // c.on is true.
        ASSERT_EQ(combination.has_value(), c.on);
        if (c.on) {
            EXPECT_EQ(combination->modifiers, c.modifiers);
            EXPECT_EQ(combination->vk, c.vk);
        }
    }
}

TEST(HotkeyWord, OnlyAFourByteDwordIsAWord) {
    // Little-endian 0x0631, padded to eight bytes so that the cases with size 8 stay inside the
    // array.
    const BYTE bytes[8] = {0x31, 0x06, 0, 0, 0, 0, 0, 0};
    struct Case {
        const char* name;
        DWORD type;
        DWORD size;
        bool word;
    };
    // Every case passes the same bytes, which begin with a valid word, so only the type and the
    // size can cause a refusal.
    const Case cases[] = {
        {"REG_DWORD", REG_DWORD, 4, true},  {"short", REG_DWORD, 2, false},
        {"long", REG_DWORD, 8, false},      {"empty", REG_DWORD, 0, false},
        {"REG_QWORD", REG_QWORD, 8, false}, {"REG_BINARY of four bytes", REG_BINARY, 4, false},
        {"REG_SZ", REG_SZ, 4, false},       {"big-endian DWORD", REG_DWORD_BIG_ENDIAN, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<DWORD> word = HotkeyWordFromValue(c.type, bytes, c.size);
        ASSERT_EQ(word.has_value(), c.word);
        if (c.word) {
            EXPECT_EQ(*word, 0x0631u);
        }
    }
}

// Unit tests run side by side: each test has a slot (a value name) of its own.
class HotkeySettings : public testing::Test {
protected:
    // Clears before the test as well as after it, so values left by a run that was cut short
    // cannot decide a result. At this point m_slot still has its default; a test that picks
    // another slot must call Clear again itself.
    void SetUp() override { Clear(); }
    // Runs even after a failed ASSERT in the body, and cleans whichever slot m_slot names by then.
    void TearDown() override { Clear(); }
    // Removes the slot's three values: the user's, the policy's and the policy's Off. The results
    // are ignored because a value that is already absent makes the deletion fail, which is the
    // normal case here.
    void Clear() const {
        ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kSettingPath, HotkeyValueName(m_slot));
        ::RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kPolicyPath, HotkeyValueName(m_slot));
        ::RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kPolicyPath, OffName().c_str());
    }
    // Spelled here, as the template spells it, not taken from the code under test.
    std::wstring OffName() const { return std::wstring(HotkeyValueName(m_slot)) + L"Off"; }
    // A failed ASSERT here returns from Write only; the calling test is marked as failed but goes
    // on.
    void Write(HKEY root, const wchar_t* path, DWORD type, const void* data, DWORD size) const {
        ASSERT_EQ(::RegSetKeyValueW(root, path, HotkeyValueName(m_slot), type, data, size),
                  ERROR_SUCCESS);
    }
    HotkeySetting Read() const { return ReadHotkeySetting(m_slot); }

    // Initialised before SetUp runs, so the first Clear already has a slot. The test that keeps
    // this default is the one on the policy value; the others move to slots 0, 1 and 3.
    int m_slot = HotkeyModeSlot(2);
};

TEST_F(HotkeySettings, BadUserValuesAreOff) {
    m_slot = HotkeyModeSlot(1);
    Clear();
    // 2 << 8 | 0x51 = 0x0251. The bad values below are built from this number or resemble a word,
    // so that it is their form that makes them off.
    const DWORD good = HOTKEYF_CONTROL << 8 | 'Q';
    const DWORD noModifier = 'Q';
    const unsigned long long qword = good;
    // Decimal for 0x0631, a valid combination: if strings were parsed, this one would be taken as
    // a shortcut.
    const wchar_t text[] = L"1585";
    // The first three bytes of 0x0251 as stored in little-endian order.
    const BYTE three[3] = {0x51, 0x02, 0};
    struct Case {
        const char* name;
        DWORD type;
        const void* data;
        DWORD size;
        DWORD expected;
    };
    const Case cases[] = {
        {"good", REG_DWORD, &good, 4, good},
        {"no modifier", REG_DWORD, &noModifier, 4, 0},
        {"a QWORD of the same number", REG_QWORD, &qword, 8, 0},
        {"a string", REG_SZ, text, sizeof(text), 0},
        {"three bytes", REG_BINARY, three, 3, 0},
        {"a DWORD's four bytes as binary", REG_BINARY, &good, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the previous case's value together with its type, so no clearing is needed
        // between cases.
        Write(HKEY_CURRENT_USER, kSettingPath, c.type, c.data, c.size);
        HotkeySetting setting = Read();
        EXPECT_EQ(setting.word, c.expected);
        EXPECT_FALSE(setting.byPolicy);
    }
    Clear();
    // An absent value and a bad one read alike: word 0.
    EXPECT_EQ(Read().word, 0u) << "absent";
}

TEST_F(HotkeySettings, ThePolicyValueWinsEvenWhenItIsOffOrBad) {
    const DWORD user = HOTKEYF_CONTROL << 8 | 'U';
    const DWORD admin = HOTKEYF_ALT << 8 | 'A';
    const DWORD zero = 0;
    const wchar_t text[] = L"x";
    // The user's value stays in place throughout the loop below, so an expected 0 there proves
    // that the reader does not fall back to it.
    Write(HKEY_CURRENT_USER, kSettingPath, REG_DWORD, &user, 4);
    EXPECT_EQ(Read().word, user) << "no policy value";

    struct Case {
        const char* name;
        DWORD type;
        const void* data;
        DWORD size;
        DWORD expected;
    };
    const Case cases[] = {
        {"the administrator's combination", REG_DWORD, &admin, 4, admin},
        {"switched off by the administrator", REG_DWORD, &zero, 4, 0},
        {"a bad policy value is off, not the user's", REG_SZ, text, sizeof(text), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write(HKEY_LOCAL_MACHINE, kPolicyPath, c.type, c.data, c.size);
        HotkeySetting setting = Read();
        // byPolicy tells that a policy value exists, not that it is usable: it stays true when the
        // word is 0 because that value is zero or of the wrong type.
        EXPECT_TRUE(setting.byPolicy);
        EXPECT_EQ(setting.word, c.expected);
    }
    // The panel slot's policy value leaves this one to the user.
    ::RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kPolicyPath, HotkeyValueName(m_slot));
    ::RegSetKeyValueW(HKEY_LOCAL_MACHINE, kPolicyPath, L"HotkeyPanel", REG_DWORD, &admin, 4);
    // EXPECT, not ASSERT, so that the test reaches the deletion of HotkeyPanel below; Clear
    // removes only the values of m_slot.
    EXPECT_EQ(Read().word, user);
    EXPECT_FALSE(Read().byPolicy);
    ::RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kPolicyPath, L"HotkeyPanel");
}

TEST_F(HotkeySettings, ThePolicysOffValueHoldsTheShortcutOffWhateverTheOthersHold) {
    m_slot = HotkeyModeSlot(0);
    Clear();
    const DWORD user = HOTKEYF_CONTROL << 8 | 'U';
    const DWORD admin = HOTKEYF_ALT << 8 | 'A';
    const DWORD one = 1, zero = 0, all = 0xFFFFFFFFu;
    const unsigned long long qwordZero = 0;
    const wchar_t text[] = L"1";
    const BYTE fourZeroBytes[4] = {};
    // Twelve bytes, three times the size of a DWORD, to try a value that does not fit where four
    // bytes are expected.
    const BYTE twelve[12] = {1};
    // A value to write under the policy key, or none.
    struct Value {
        DWORD type;
        const void* data;
        DWORD size;
    };
    // A null data pointer is the mark of absence that the loop tests; the type and size are then
    // not used.
    const Value absent{REG_NONE, nullptr, 0};
    struct Case {
        const char* name;
        Value off, policy;
        DWORD expected;
        bool byPolicy;
    };
    // Off is ignored only when absent or a four-byte REG_DWORD of 0; any other form or number
    // holds the shortcut off and sets byPolicy. An ignored Off leaves byPolicy to the policy's
    // combination value: false when that is absent, true when it is present, even as 0.
    const Case cases[] = {
        {"neither: the user's", absent, absent, user, false},
        {"Disabled: Off 1, no shortcut", {REG_DWORD, &one, 4}, absent, 0, true},
        {"Off 1 beats the policy's own combination",
         {REG_DWORD, &one, 4},
         {REG_DWORD, &admin, 4},
         0,
         true},
        {"any Off other than 0", {REG_DWORD, &all, 4}, {REG_DWORD, &admin, 4}, 0, true},
        {"Off 0 leaves the user's", {REG_DWORD, &zero, 4}, absent, user, false},
        {"Enabled: Off 0 and the combination",
         {REG_DWORD, &zero, 4},
         {REG_DWORD, &admin, 4},
         admin,
         true},
        {"Off 0 and a policy 0: off by the policy",
         {REG_DWORD, &zero, 4},
         {REG_DWORD, &zero, 4},
         0,
         true},
        {"Off as a string", {REG_SZ, text, sizeof(text)}, {REG_DWORD, &admin, 4}, 0, true},
        {"Off as four zero bytes of binary", {REG_BINARY, fourZeroBytes, 4}, absent, 0, true},
        {"Off as a QWORD 0", {REG_QWORD, &qwordZero, 8}, absent, 0, true},
        {"Off as a DWORD of two bytes", {REG_DWORD, &zero, 2}, absent, 0, true},
        {"Off as a DWORD longer than the buffer", {REG_DWORD, twelve, 12}, absent, 0, true},
    };
    Write(HKEY_CURRENT_USER, kSettingPath, REG_DWORD, &user, 4);
    // Both policy values are deleted first, since a case may leave either absent and the previous
    // case's value would otherwise still count. The user's value is written once, before the loop,
    // and stays.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kPolicyPath, OffName().c_str());
        ::RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kPolicyPath, HotkeyValueName(m_slot));
        if (c.off.data != nullptr) {
            ASSERT_EQ(::RegSetKeyValueW(HKEY_LOCAL_MACHINE, kPolicyPath, OffName().c_str(),
                                        c.off.type, c.off.data, c.off.size),
                      ERROR_SUCCESS);
        }
        if (c.policy.data != nullptr) {
            Write(HKEY_LOCAL_MACHINE, kPolicyPath, c.policy.type, c.policy.data, c.policy.size);
        }
        HotkeySetting setting = Read();
        EXPECT_EQ(setting.word, c.expected);
        EXPECT_EQ(setting.byPolicy, c.byPolicy);
    }
    // Another slot's Off leaves this one to the user.
    Clear();
    // Clear has just removed the user's value too, so it must be written again before the reader
    // can return it.
    Write(HKEY_CURRENT_USER, kSettingPath, REG_DWORD, &user, 4);
    ASSERT_EQ(
        ::RegSetKeyValueW(HKEY_LOCAL_MACHINE, kPolicyPath, L"HotkeyPanelOff", REG_DWORD, &one, 4),
        ERROR_SUCCESS);
    EXPECT_EQ(Read().word, user);
    EXPECT_FALSE(Read().byPolicy);
    ::RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kPolicyPath, L"HotkeyPanelOff");
}

TEST_F(HotkeySettings, WritingZeroDeletesTheUsersValue) {
    m_slot = HotkeyModeSlot(3);
    Clear();
    ASSERT_TRUE(WriteUserHotkey(m_slot, HOTKEYF_SHIFT << 8 | 'Z'));
    EXPECT_EQ(Read().word, DWORD{HOTKEYF_SHIFT << 8 | 'Z'});
    ASSERT_TRUE(WriteUserHotkey(m_slot, 0));
    // Asks the registry directly, because Read gives 0 both for a stored 0 and for an absent
    // value. With null buffers the call only tests whether the value exists, of whatever type.
    EXPECT_EQ(::RegGetValueW(HKEY_CURRENT_USER, kSettingPath, L"HotkeyMode3", RRF_RT_ANY, nullptr,
                             nullptr, nullptr),
              ERROR_FILE_NOT_FOUND);
}

// KeyNameParam builds the lParam that GetKeyNameTextW takes: the scan code in bits 16 to 23 and
// the extended flag in bit 24. Home with its E0 prefix, 0xE047, becomes 0x47 << 16 | 1 << 24 =
// 0x01470000.
TEST(KeyName, ThePrefixOfTheScanCodeDecidesTheNamedKey) {
    constexpr LONG ext = 1L << 24;
    struct Case {
        const char* name;
        UINT vk, scanEx;
        bool extended;
        LONG lParam;
    };
    // Pause and Num Lock share scan code 0x45 and differ only in the extended bit, so the virtual
    // key must settle them: Pause never gets the bit, whatever the flag says, and Num Lock gets it
    // even without a prefix. For Home, either the E0 prefix or HOTKEYF_EXT is enough.
    const Case cases[] = {
        {"Pause's E1 1D is 0x45, not Ctrl's 0x1D", VK_PAUSE, 0xE11D, false, 0x45L << 16},
        {"Pause stays Pause with HOTKEYF_EXT", VK_PAUSE, 0xE11D, true, 0x45L << 16},
        {"Pause as Wine's X driver gives it (45), HOTKEYF_EXT", VK_PAUSE, 0x0045, true,
         0x45L << 16},
        {"Num Lock as Windows gives it (E0 45)", VK_NUMLOCK, 0xE045, false, 0x45L << 16 | ext},
        {"Num Lock as Wine gives it (45)", VK_NUMLOCK, 0x0045, false, 0x45L << 16 | ext},
        {"Home's E0 prefix is the extended bit", VK_HOME, 0xE047, false, 0x47L << 16 | ext},
        {"HOTKEYF_EXT is the extended bit", VK_HOME, 0x0047, true, 0x47L << 16 | ext},
        {"the keypad's 7 without either", VK_HOME, 0x0047, false, 0x47L << 16},
        {"Ctrl", VK_CONTROL, 0x001D, false, 0x1DL << 16},
        {"the Windows key", VK_LWIN, 0xE05B, false, 0x5BL << 16 | ext},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KeyNameParam(c.vk, c.scanEx, c.extended), c.lParam);
    }
}

TEST(KeyName, PauseAndNumLockAreNamedByTheirOwnKeys) {
    // Windows gives Pause as E1 1D and Num Lock as E0 45; Wine 8 under X gives both as 45
    // (and without a display, Pause as E1 1D). Whichever this layout gives, each key is named
    // as the layout names 0x45 without and with the extended bit.
    auto layoutName = [](LONG lParam) {
        // Zeroed, so a failed lookup gives an empty string, which the ASSERTs below catch for the
        // two keys under test.
        wchar_t text[64] = {};
        ::GetKeyNameTextW(lParam, text, 64);
        return std::wstring(text);
    };
    // The expected names are read from the current layout, not spelled out, so the test holds in
    // any keyboard language.
    const std::wstring ctrl = layoutName(0x1DL << 16), alt = layoutName(0x38L << 16);
    const std::wstring pause = layoutName(0x45L << 16);
    const std::wstring numLock = layoutName(0x45L << 16 | 1L << 24);
    ASSERT_FALSE(pause.empty());
    ASSERT_FALSE(numLock.empty());
    // If these names were equal, the cases could not tell the right key from the wrong one: Pause
    // taken as 0x1D would bear Ctrl's name.
    ASSERT_NE(pause, ctrl);
    ASSERT_NE(pause, numLock);
    const DWORD ctrlAlt = (HOTKEYF_CONTROL | HOTKEYF_ALT) << 8;
    struct Case {
        const char* name;
        DWORD word;
        std::wstring key;
    };
    const Case cases[] = {
        {"Pause", ctrlAlt | VK_PAUSE, pause},
        {"Pause with HOTKEYF_EXT", ctrlAlt | HOTKEYF_EXT << 8 | VK_PAUSE, pause},
        {"Num Lock typed without HOTKEYF_EXT", ctrlAlt | VK_NUMLOCK, numLock},
        {"Num Lock as the hot-key control gives it", ctrlAlt | HOTKEYF_EXT << 8 | VK_NUMLOCK,
         numLock},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HotkeyText(c.word), ctrl + L"+" + alt + L"+" + c.key);
    }
}

TEST(FullScreen, OnlyAWindowCoveringItsWholeMonitorCounts) {
    // Its origin is not zero, so a check that compared only sizes would wrongly accept the first
    // monitor's window, which is also 1920 x 1080.
    const RECT monitor{1920, 0, 3840, 1080}; // the second of two monitors
    struct Case {
        const char* name;
        RECT window;
        bool covers;
    };
    // Covering means that all four window edges lie on or beyond the monitor's. The maximized
    // window ends at 1040, short of 1080, and one missing pixel on one side is enough to fail.
    const Case cases[] = {
        {"exactly the monitor", {1920, 0, 3840, 1080}, true},
        {"larger on every side", {1910, -10, 3850, 1090}, true},
        {"maximized with a taskbar", {1920, 0, 3840, 1040}, false},
        {"one pixel short on the left", {1921, 0, 3840, 1080}, false},
        {"the other monitor", {0, 0, 1920, 1080}, false},
        {"both monitors", {0, 0, 3840, 1080}, true},
        {"empty", {0, 0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowCoversMonitor(c.window, monitor), c.covers);
    }
    // By its edges alone this window would contain the empty rectangle, so an empty monitor has to
    // be refused separately.
    EXPECT_FALSE(WindowCoversMonitor({0, 0, 10, 10}, {0, 0, 0, 0})) << "an empty monitor";
}

TEST(FullScreen, TheForegroundsClientAreaDecidesNotItsFrame) {
    // A captioned window whose frame reaches past the screen on every side, as a maximised
    // window's resize border does, is not full screen; a frameless one over the screen is.
    const int cx = ::GetSystemMetrics(SM_CXSCREEN), cy = ::GetSystemMetrics(SM_CYSCREEN);
    // A frameless one of the screen's size moved half a screen right covers only half of it
    // (its client area is read in screen coordinates).
    struct Case {
        const char* name;
        DWORD style;
        int border, x;
        bool fullScreen;
    };
    // With a border of 8 the window starts at (-8, -8) and is 16 pixels larger each way, so its
    // frame covers the screen while the caption keeps the client area from doing so. On a screen
    // 1920 wide, the last case spans 960 to 2880.
    for (const Case c : {Case{"captioned, frame past the screen", WS_OVERLAPPEDWINDOW, 8, 0, false},
                         Case{"frameless over the screen", WS_POPUP, 0, 0, true},
                         Case{"frameless, half off the screen", WS_POPUP, 0, cx / 2, false}}) {
        SCOPED_TRACE(c.name);
        HWND window = ::CreateWindowExW(0, L"STATIC", L"probe", c.style | WS_VISIBLE,
                                        c.x - c.border, -c.border, cx + 2 * c.border,
                                        cy + 2 * c.border, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        ::SetForegroundWindow(window);
        // ForegroundIsFullScreen takes no window, so its answer says something about the probe
        // only if the probe really came to the foreground.
        ASSERT_EQ(::GetForegroundWindow(), window);
        EXPECT_EQ(ForegroundIsFullScreen(), c.fullScreen);
        ::DestroyWindow(window);
    }
}

} // namespace
