// The automatic mode's rules: which value names and data are rules, which rule a program
// matches, and the two registry keys and AutoSwitch as the program reads them.
#include "automode/Rules.h"
#include "automode/RunningNote.h"
#include "framework/Handles.h"

#include <algorithm>
#include <cstring>

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using automode::Rule;
using automode::RuleNameKind;
using automode::RuleSet;

TEST(AutoModeRuleName, OnlyAFileNameOrAFullPathNamesAProgram) {
    struct Case {
        const wchar_t* name;
        RuleNameKind kind;
    };
    // The accepted names are a bare file name, a path from a drive letter, and a path under a
    // server's share. What is left out could never equal the path of a running program, or could
    // mean more than one file: relative and drive-relative paths, dot folders, wildcards, streams,
    // and names ending in a dot or a blank.
    const Case cases[] = {
        {L"player.exe", RuleNameKind::FileName},
        {L"PLAYER.EXE", RuleNameKind::FileName},
        {L"player", RuleNameKind::FileName},
        {L"my player.exe", RuleNameKind::FileName},
        {L"c:\\Games\\player.exe", RuleNameKind::FullPath},
        {L"Z:\\player.exe", RuleNameKind::FullPath},
        {L"\\\\server\\share\\player.exe", RuleNameKind::FullPath},
        {L"\\\\server\\share\\tools\\player.exe", RuleNameKind::FullPath},
        {L"", RuleNameKind::None},
        {L"games\\player.exe", RuleNameKind::None},   // relative, with a folder
        {L"\\games\\player.exe", RuleNameKind::None}, // rooted, no drive
        {L"c:player.exe", RuleNameKind::None},        // drive-relative
        {L"c:\\", RuleNameKind::None},                // a drive, no file
        {L"c:\\Games\\", RuleNameKind::None},         // a folder
        {L"c:\\Games\\\\player.exe", RuleNameKind::None},
        {L"c:\\Games\\..\\player.exe", RuleNameKind::None},
        {L"c:\\Games\\.\\player.exe", RuleNameKind::None},
        {L"c:/Games/player.exe", RuleNameKind::None},
        {L"1:\\player.exe", RuleNameKind::None},
        {L"\\\\server\\share", RuleNameKind::None}, // no file under the share
        {L"\\\\?\\c:\\Games\\player.exe", RuleNameKind::None},
        {L"\\\\.\\c:\\player.exe", RuleNameKind::None},
        {L"..", RuleNameKind::None},
        {L"player.exe:stream", RuleNameKind::None},
        {L"play*.exe", RuleNameKind::None},
        {L"play?.exe", RuleNameKind::None},
        {L"player.exe.", RuleNameKind::None},
        {L"player.exe ", RuleNameKind::None},
        {L"pl\"ayer.exe", RuleNameKind::None},
        {L"pl|ayer.exe", RuleNameKind::None},
        {L"pl\tayer.exe", RuleNameKind::None},
        {L"c:\\Ga<mes\\player.exe", RuleNameKind::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "name \"" << std::wstring(c.name) << "\"");
        EXPECT_EQ(automode::ClassifyRuleName(c.name), c.kind);
    }
    // One character over the limit, to pin the boundary.
    EXPECT_EQ(automode::ClassifyRuleName(std::wstring(256, L'a')), RuleNameKind::None)
        << "a file name over 255 characters";
    // The length 7 is given because a view made from the literal alone would end at the null and
    // see just "a", which is a valid file name.
    EXPECT_EQ(automode::ClassifyRuleName(std::wstring_view(L"a\0b.exe", 7)), RuleNameKind::None)
        << "a name with a null inside";
}

TEST(AutoModeRuleWord, OnlyAModeUpToThreeWithTheFullScreenBitIsARule) {
    struct Case {
        DWORD word;
        bool rule;
        int mode;
        bool fullScreenOnly;
    };
    // The low bits hold the mode, 0 to 3, and 0x100 says full screen only, so 0x102 is mode 2 in
    // full screen. Another bit or a higher mode makes the whole word no rule; nothing is masked
    // off to rescue it, so 0x202 does not become mode 2.
    const Case cases[] = {
        {0, true, 0, false},           {3, true, 3, false},           {0x100, true, 0, true},
        {0x102, true, 2, true},        {4, false, 0, false},          {0xFF, false, 0, false},
        {0x104, false, 0, false},      {0x200, false, 0, false},      {0x202, false, 0, false},
        {0x80000001, false, 0, false}, {0xFFFFFFFF, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "word 0x" << std::hex << c.word);
        const std::optional<Rule> rule = automode::DecodeRuleWord(c.word);
        // This must be an ASSERT: the lines below read through the optional, which would be
        // undefined if a rule was expected and none came back.
        ASSERT_EQ(rule.has_value(), c.rule);
        if (c.rule) {
            EXPECT_EQ(rule->mode, c.mode);
            EXPECT_EQ(rule->fullScreenOnly, c.fullScreenOnly);
        }
    }
}

// Gives the text as the registry stores it, in bytes of UTF-16. L"258" takes 8 bytes with its
// terminator and 6 without. Copying one character past the text is allowed because c_str() always
// ends in a null.
std::vector<BYTE> Bytes(const std::wstring& text, bool terminator) {
    const size_t count = (text.size() + (terminator ? 1 : 0)) * sizeof(wchar_t);
    std::vector<BYTE> bytes(count);
    memcpy(bytes.data(), text.c_str(), count);
    return bytes;
}

TEST(AutoModeRuleWord, ADwordEverywhereAndDecimalTextOnlyInThePolicy) {
    // The bytes are in little-endian order, so the first four read as 0x102, which is 258 in
    // decimal. The text cases use "258" to arrive at the same word by the other way.
    const BYTE dword[8] = {0x02, 0x01, 0, 0, 0, 0, 0, 0};
    struct Case {
        const char* name;
        DWORD type;
        std::vector<BYTE> data;
        bool policy;
        std::optional<DWORD> word;
    };
    // All three are cut from the same array, so they differ in size alone. A reader that took the
    // first four bytes of the eight without checking the size would wrongly find 0x102.
    const std::vector<BYTE> four(dword, dword + 4), eight(dword, dword + 8), two(dword, dword + 2);
    // The limits on text are chosen to catch quiet errors. 4294967298 is 2 above the range of a
    // DWORD and would wrap round to a valid mode 2. Ten digits with leading zeros pass, eleven do
    // not, whatever their value. The literal with a null inside is split in two because "\05"
    // would be read as a single octal escape.
    const Case cases[] = {
        {"a four-byte dword", REG_DWORD, four, false, 0x102},
        {"a four-byte dword in the policy", REG_DWORD, four, true, 0x102},
        {"a dword of eight bytes", REG_DWORD, eight, true, std::nullopt},
        {"a dword of two bytes", REG_DWORD, two, true, std::nullopt},
        {"a qword", REG_QWORD, eight, true, std::nullopt},
        {"binary", REG_BINARY, four, true, std::nullopt},
        {"big-endian dword", REG_DWORD_BIG_ENDIAN, four, true, std::nullopt},
        {"text in the user's key", REG_SZ, Bytes(L"258", true), false, std::nullopt},
        {"text in the policy", REG_SZ, Bytes(L"258", true), true, 258},
        {"text without a terminator", REG_SZ, Bytes(L"2", false), true, 2},
        {"text with leading zeros", REG_SZ, Bytes(L"0000000003", true), true, 3},
        {"text above a dword", REG_SZ, Bytes(L"4294967298", true), true, std::nullopt},
        {"eleven digits", REG_SZ, Bytes(L"00000000003", true), true, std::nullopt},
        {"empty text", REG_SZ, Bytes(L"", true), true, std::nullopt},
        {"no data at all", REG_SZ, {}, true, std::nullopt},
        {"a blank", REG_SZ, Bytes(L" 2", true), true, std::nullopt},
        {"a sign", REG_SZ, Bytes(L"+2", true), true, std::nullopt},
        {"hexadecimal", REG_SZ, Bytes(L"0x102", true), true, std::nullopt},
        {"a digit after a terminator", REG_SZ,
         Bytes(std::wstring(L"2\0"
                            L"5",
                            3),
               true),
         true, std::nullopt},
        {"an odd size", REG_SZ, {'2', 0, 0}, true, std::nullopt},
        {"expandable text", REG_EXPAND_SZ, Bytes(L"2", true), true, std::nullopt},
        {"a list", REG_MULTI_SZ, Bytes(L"2", true), true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(automode::RuleWordFromValue(c.type, c.data.data(),
                                              static_cast<DWORD>(c.data.size()), c.policy),
                  c.word);
    }
}

// Shorthand for the expected rules. A rule is compared with its origin included, so a test that
// expects the administrator's rule has to say so with the third argument.
Rule Mode(int mode, bool fullScreenOnly = false, bool byPolicy = false) {
    return Rule{mode, fullScreenOnly, byPolicy};
}

TEST(AutoModeRuleSet, TheAdministratorsRuleWinsThenAFullPathBeatsAFileName) {
    RuleSet rules;
    ASSERT_TRUE(rules.Add(L"player.exe", Mode(1)));
    ASSERT_TRUE(rules.Add(L"C:\\Games\\Player.exe", Mode(2)));
    ASSERT_TRUE(rules.Add(L"viewer.exe", Mode(1)));
    ASSERT_TRUE(rules.Add(L"viewer.exe", Mode(3, false, true)));
    ASSERT_TRUE(rules.Add(L"c:\\tools\\editor.exe", Mode(1)));
    ASSERT_TRUE(rules.Add(L"EDITOR.exe", Mode(0, true, true)));
    ASSERT_TRUE(rules.Add(L"\\\\server\\share\\player.exe", Mode(3, true)));
    ASSERT_TRUE(rules.Add(L"twice.exe", Mode(1)));
    ASSERT_TRUE(rules.Add(L"TWICE.EXE", Mode(2)));
    // Add checks the name itself and reports a refusal, so a caller need not classify the name
    // first.
    EXPECT_FALSE(rules.Add(L"games\\player.exe", Mode(0))) << "a relative path is no rule";
    struct Case {
        const wchar_t* path;
        std::optional<Rule> rule;
    };
    // Origin is weighed before precision. For c:\tools\editor.exe the user's full path gives mode
    // 1, but the administrator's plain editor.exe wins with mode 0 in full screen. Match sees only
    // the path, so it returns a full-screen rule whether or not the program covers its monitor;
    // that condition is left to whoever uses the rule.
    const Case cases[] = {
        {L"c:\\games\\PLAYER.EXE", Mode(2)},     // the full path, in any letter case
        {L"d:\\elsewhere\\player.exe", Mode(1)}, // the file name
        {L"\\\\server\\share\\player.exe", Mode(3, true)},
        {L"c:\\games\\player.exe.bak", std::nullopt},
        {L"c:\\games\\xplayer.exe", std::nullopt},
        {L"c:\\games\\player", std::nullopt},
        {L"c:\\player.exe\\other.exe", std::nullopt}, // the name of a folder is not the program's
        // The administrator's file name over the user's file name and over the user's full path.
        {L"c:\\x\\viewer.exe", Mode(3, false, true)},
        {L"c:\\tools\\editor.exe", Mode(0, true, true)},
        {L"c:\\any\\twice.exe", Mode(1)}, // the first of two of one origin
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "path " << std::wstring(c.path));
        EXPECT_EQ(rules.Match(c.path), c.rule);
    }
    // Ten were offered and one refused. The second twice.exe and the user's viewer.exe are among
    // the nine: rules that can never win are still kept, and the choice is made in Match.
    EXPECT_EQ(rules.Entries().size(), 9u);
}

TEST(AutoModeRuleSet, CaseIsComparedAsWindowsComparesFileNames) {
    RuleSet rules;
    // The rules are stored in capitals and looked up in small letters, beyond ASCII as well. A
    // comparison that folded only A to Z would miss both.
    ASSERT_TRUE(rules.Add(L"\u00C9CRAN.exe", Mode(2)));         // capital E with acute
    ASSERT_TRUE(rules.Add(L"\u0411\u0418\u0420.exe", Mode(3))); // Cyrillic capitals
    EXPECT_EQ(rules.Match(L"c:\\x\\\u00E9cran.EXE"), Mode(2));
    EXPECT_EQ(rules.Match(L"c:\\x\\\u0431\u0438\u0440.exe"), Mode(3));
    // Ordinal: accents are not folded into plain letters.
    EXPECT_EQ(rules.Match(L"c:\\x\\ecran.exe"), std::nullopt);
}

// Rule keys of a test's own (ctest runs the cases side by side), read as the program reads
// the two real ones, with values written as a user's program and an administrator's template
// would.
class AutoModeRuleKeys : public testing::Test {
protected:
    // Makes an empty policy key and an empty user key under a path that carries the test's name.
    // One test also calls this and TearDown by hand between its cases, so the two must work as a
    // pair any number of times.
    void SetUp() override {
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        // The test's name is plain ASCII, so widening it one character at a time is enough.
        m_path = L"Software\\Pirwen\\TaviloTest\\" +
                 std::wstring(test->name(), test->name() + strlen(test->name()));
        ::RegDeleteTreeW(HKEY_CURRENT_USER, m_path.c_str());
        // RegCreateKeyExW makes the missing keys along the path too, so nothing has to exist
        // beforehand.
        ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, (m_path + L"\\Policy").c_str(), 0, nullptr,
                                    0, KEY_ALL_ACCESS, nullptr, m_policy.put(), nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, (m_path + L"\\User").c_str(), 0, nullptr, 0,
                                    KEY_ALL_ACCESS, nullptr, m_user.put(), nullptr),
                  ERROR_SUCCESS);
    }
    void TearDown() override {
        // The handles are closed before the tree is deleted because Windows keeps a deleted key
        // until its last handle is closed. A key left in that state would get in the way of the
        // next SetUp.
        m_policy.reset();
        m_user.reset();
        ::RegDeleteTreeW(HKEY_CURRENT_USER, m_path.c_str());
    }
    // The policy's key comes first and the user's second. Both have the same type, so swapping
    // them would compile and give every rule the wrong origin.
    RuleSet Read() const { return automode::ReadRulesFrom(m_policy.get(), m_user.get()); }
    // Static, so that the lambdas without captures in the cache test can call it. A failed ASSERT
    // leaves only this function; the test itself goes on and is marked as failed.
    static void Put(HKEY key, const std::wstring& name, DWORD type, const void* data, DWORD size) {
        ASSERT_EQ(
            ::RegSetValueExW(key, name.c_str(), 0, type, static_cast<const BYTE*>(data), size),
            ERROR_SUCCESS)
            << "value " << testing::PrintToString(name);
    }
    static void PutWord(HKEY key, const std::wstring& name, DWORD word) {
        Put(key, name, REG_DWORD, &word, sizeof(word));
    }
    // The size counts bytes and includes the terminator, as the registry expects for text: L"2" is
    // written as 4 bytes.
    static void PutText(HKEY key, const std::wstring& name, const std::wstring& text) {
        Put(key, name, REG_SZ, text.c_str(),
            static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }

    std::wstring m_path;
    UniqueRegKey m_policy, m_user;
};

TEST_F(AutoModeRuleKeys, AKeyDeletedUnderTheReadEndsTheReadWithoutItsRules) {
    PutWord(m_user.get(), L"player.exe", 1);
    PutWord(m_user.get(), L"notes.exe", 0);
    PutWord(m_policy.get(), L"viewer.exe", 2);
    // Deleted by another program while the program holds it open: every enumeration of it
    // fails from then on (ERROR_KEY_DELETED), which must end the read, not be passed over.
    ASSERT_EQ(::RegDeleteTreeW(HKEY_CURRENT_USER, (m_path + L"\\User").c_str()), ERROR_SUCCESS);
    // Carries the two keys to the thread and the number of rules back. It lives on this test's
    // stack, so the thread must have ended before the test returns.
    struct Work {
        HKEY policy, user;
        size_t rules = 0;
    } work{m_policy.get(), m_user.get()};
    // The read runs on a thread of its own so that an endless loop shows as a failed test after
    // ten seconds and does not hang the whole run.
    HANDLE thread = ::CreateThread(
        nullptr, 0,
        [](void* param) -> DWORD {
            auto& w = *static_cast<Work*>(param);
            w.rules = automode::ReadRulesFrom(w.policy, w.user).Entries().size();
            return 0;
        },
        &work, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    const bool ended = ::WaitForSingleObject(thread, 10000) == WAIT_OBJECT_0;
    if (!ended)
        ::TerminateThread(thread, 1); // stuck in the read: nothing else can end it
    ::CloseHandle(thread);
    // Checked only after the handle has been closed, since an ASSERT returns at once. It also
    // guards the next line: the count may be read only when the thread has finished writing it.
    ASSERT_TRUE(ended) << "the read of a deleted key never ended";
    EXPECT_EQ(work.rules, 1u) << "the administrator's rule still holds, the deleted key's do not";
}

TEST_F(AutoModeRuleKeys, BadValuesAreIgnoredAndTheOthersHold) {
    // A key that exists but holds nothing is an ordinary state and gives an empty set.
    EXPECT_TRUE(Read().Entries().empty()) << "empty keys, no rules";
    PutWord(m_user.get(), L"player.exe", 2);
    PutWord(m_user.get(), L"c:\\games\\game.exe", 0x103);
    // Each bad value from here on has one fault and is otherwise in order, so a check that went
    // missing shows up as an extra name in the list below.
    PutWord(m_user.get(), L"mode-four.exe", 4);
    PutWord(m_user.get(), L"other-bits.exe", 0x201);
    PutWord(m_user.get(), L"games\\relative.exe", 1);
    PutWord(m_user.get(), L"c:\\games\\..\\up.exe", 1);
    PutWord(m_user.get(), L"", 1);            // the key's default value
    PutText(m_user.get(), L"text.exe", L"1"); // text is the administrator's form only
    const ULONGLONG qword = 1;
    Put(m_user.get(), L"qword.exe", REG_QWORD, &qword, sizeof(qword));
    // The first four bytes would read as mode 1. Only the size of 64 bytes, or the type in the
    // second value, tells that this is no rule.
    const BYTE longData[64] = {1};
    Put(m_user.get(), L"long.exe", REG_DWORD, longData, sizeof(longData));
    Put(m_user.get(), L"long2.exe", REG_BINARY, longData, sizeof(longData));
    // A name longer than any file name.
    PutWord(HKEY_CURRENT_USER, std::wstring(300, L'n') + L".exe", 1);
    PutWord(m_user.get(), L"last.exe", 3);

    const RuleSet rules = Read();
    std::vector<std::wstring> names;
    for (const automode::RuleEntry& entry : rules.Entries())
        names.push_back(entry.name);
    // The registry promises no order for its values, so the names are sorted before they are
    // compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::wstring>{L"c:\\games\\game.exe", L"last.exe", L"player.exe"}));
    EXPECT_EQ(rules.Match(L"c:\\x\\player.exe"), Mode(2));
    EXPECT_EQ(rules.Match(L"C:\\Games\\Game.exe"), Mode(3, true));
    EXPECT_EQ(rules.Match(L"c:\\x\\last.exe"), Mode(3));
}

TEST_F(AutoModeRuleKeys, ThePolicysRulesAsDwordOrDecimalTextWinAndSaySo) {
    PutWord(m_user.get(), L"player.exe", 1);
    PutWord(m_user.get(), L"c:\\games\\player.exe", 1);
    PutWord(m_user.get(), L"viewer.exe", 1);
    PutText(m_policy.get(), L"player.exe", L"258"); // mode 2, full screen only
    PutWord(m_policy.get(), L"editor.exe", 3);
    // The blank at the end makes this no number. A policy value that cannot be read as a rule does
    // not block the user's rule of the same name, so viewer.exe stays at the user's mode 1.
    PutText(m_policy.get(), L"viewer.exe", L"2 "); // no rule: the user's holds
    PutText(m_policy.get(), L"c:\\tools\\tool.exe", L"0");

    const RuleSet rules = Read();
    EXPECT_EQ(rules.Match(L"c:\\games\\player.exe"), Mode(2, true, true))
        << "the administrator's file name over the user's full path";
    EXPECT_EQ(rules.Match(L"c:\\x\\editor.exe"), Mode(3, false, true));
    EXPECT_EQ(rules.Match(L"c:\\x\\viewer.exe"), Mode(1));
    EXPECT_EQ(rules.Match(L"C:\\TOOLS\\TOOL.EXE"), Mode(0, false, true));
    // The policy names tool.exe by its full path, so the same file name in another folder is not
    // covered.
    EXPECT_EQ(rules.Match(L"c:\\x\\tool.exe"), std::nullopt);
    int byPolicy = 0;
    for (const automode::RuleEntry& entry : rules.Entries())
        byPolicy += entry.rule.byPolicy ? 1 : 0;
    // The policy key holds four values, but the one for viewer.exe is no rule. The three left are
    // player.exe, editor.exe and the full path of tool.exe.
    EXPECT_EQ(byPolicy, 3);
}

TEST_F(AutoModeRuleKeys, HundredsOfRulesAreAllRead) {
    // Spreads the modes 0 to 3 over the names and sets the full-screen bit on every third, so a
    // rule paired with the wrong name is likely to show. Program 0 gets mode 0 in full screen;
    // program 299 gets mode 3 without it, as 299 % 4 is 3 and 299 % 3 is 2.
    for (int i = 0; i < 600; ++i)
        PutWord(m_user.get(), L"program" + std::to_wstring(i) + L".exe",
                static_cast<DWORD>(i % 4) | (i % 3 == 0 ? 0x100u : 0u));
    const RuleSet rules = Read();
    EXPECT_EQ(rules.Entries().size(), 600u);
    // Picks the beginning, the middle and the end, where a read that stopped early or skipped a
    // value would be noticed. The capitals in the path check again that letter case does not
    // matter.
    for (int i : {0, 1, 299, 598, 599}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rules.Match(L"c:\\p\\PROGRAM" + std::to_wstring(i) + L".EXE"),
                  Mode(i % 4, i % 3 == 0));
    }
}

// The cache of the rules between looks at the fixture's two keys.
automode::RuleCache CacheOf(const std::wstring& path, ULONGLONG trustAfter) {
    // The cache is given roots and paths and not the fixture's open handles. The last argument is
    // how long a key must have gone unwritten before the cache relies on it being unchanged; 0
    // means at once.
    return automode::RuleCache({HKEY_CURRENT_USER, path + L"\\Policy"},
                               {HKEY_CURRENT_USER, path + L"\\User"}, trustAfter);
}

TEST_F(AutoModeRuleKeys, TheCacheReadsUnchangedKeysOnceAndKeysWrittenJustNowAtEveryLook) {
    PutWord(m_user.get(), L"player.exe", 1);
    PutText(m_policy.get(), L"viewer.exe", L"2");
    // Trusted at once: two looks at unchanged keys read them once.
    automode::RuleCache trusting = CacheOf(m_path, 0);
    EXPECT_EQ(trusting.Current().Match(L"c:\\x\\player.exe"), Mode(1));
    EXPECT_EQ(trusting.Current().Match(L"c:\\x\\viewer.exe"), Mode(2, false, true));
    // Current was called twice and the keys were read once. Reads counts the actual reads of the
    // rules, not the looks.
    EXPECT_EQ(trusting.Reads(), 1u);
    // Keys written less than the trust time before the look are read at every look, however
    // unchanged they seem (a rewrite in the same tick of the clock would not show).
    automode::RuleCache wary = CacheOf(m_path, automode::RuleCache::kTrustAfter * 1000);
    // The trust time is made a thousand times the usual one, so the keys written a moment ago are
    // sure to count as recent however slowly the test runs.
    EXPECT_EQ(wary.Current().Match(L"c:\\x\\player.exe"), Mode(1));
    EXPECT_EQ(wary.Current().Match(L"c:\\x\\player.exe"), Mode(1));
    EXPECT_EQ(wary.Reads(), 2u);
}

TEST_F(AutoModeRuleKeys, TheCacheSeesEveryChangeOfEitherKeyAtTheNextLook) {
    struct Case {
        const char* name;
        // A plain function pointer, which a lambda without captures converts to. That is why each
        // change receives the two keys and the path as arguments and cannot reach the fixture's
        // members.
        void (*change)(HKEY policy, HKEY user, const std::wstring& path);
        const wchar_t* program;
        std::optional<Rule> rule; // for `program` after the change
    };
    const Case cases[] = {
        {"a user's value added",
         [](HKEY, HKEY user, const std::wstring&) { PutWord(user, L"notes.exe", 3); }, L"notes.exe",
         Mode(3)},
        // The same name and the same size: only the key's write time tells.
        {"a user's data rewritten in place",
         [](HKEY, HKEY user, const std::wstring&) { PutWord(user, L"player.exe", 2); },
         L"player.exe", Mode(2)},
        {"a user's value deleted",
         [](HKEY, HKEY user, const std::wstring&) { ::RegDeleteValueW(user, L"player.exe"); },
         L"player.exe", std::nullopt},
        {"the policy's text rewritten in place",
         [](HKEY policy, HKEY, const std::wstring&) { PutText(policy, L"viewer.exe", L"3"); },
         L"viewer.exe", Mode(3, false, true)},
        {"the policy's key deleted",
         [](HKEY, HKEY, const std::wstring& path) {
             ::RegDeleteTreeW(HKEY_CURRENT_USER, (path + L"\\Policy").c_str());
         },
         L"viewer.exe", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs the same two values as its start, whatever the one before it changed or
        // deleted. The fixture does this only once for a test, so it is repeated here by hand.
        TearDown();
        SetUp();
        PutWord(m_user.get(), L"player.exe", 1);
        PutText(m_policy.get(), L"viewer.exe", L"2");
        // Trusted at once, so that only what the look asks can show the change; the clock
        // passes a tick of its own first (on Windows about 16 ms), as it does between a look
        // and a write that counts. (Keys written within the tick are read again anyway: above.)
        automode::RuleCache cache = CacheOf(m_path, 0);
        // This first look fills the cache. Without it the look after the change would be the first
        // read and would find the change even if the cache never noticed one.
        ASSERT_EQ(cache.Current().Entries().size(), 2u);
        ::Sleep(40);
        c.change(m_policy.get(), m_user.get(), m_path);
        EXPECT_EQ(cache.Current().Match(std::wstring(L"c:\\x\\") + c.program), c.rule);
        // One read to fill the cache and one for the change. The count also tells a real second
        // read from an answer that was right by chance.
        EXPECT_EQ(cache.Reads(), 2u);
    }
}

// The one case that reads the real keys: their paths, and which is the administrator's.
TEST(AutoModeRulesInTheRegistry, AreReadFromTheUsersAppsKeyAndThePolicysAppsKey) {
    const DWORD user = 1;
    const int policy = 2;
    ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Pirwen\\Tavilo\\Apps", L"users.exe",
                                REG_DWORD, &user, sizeof(user)),
              ERROR_SUCCESS);
    // Writing under HKEY_LOCAL_MACHINE needs administrator rights, so the test fails at this point
    // in an ordinary session. The size covers the one digit and its terminator.
    ASSERT_EQ(::RegSetKeyValueW(HKEY_LOCAL_MACHINE, L"Software\\Policies\\Pirwen\\Tavilo\\Apps",
                                L"administrators.exe", REG_SZ, L"2", 2 * sizeof(wchar_t)),
              ERROR_SUCCESS);
    // The rules are copied into a set first and both values deleted straight after, before
    // anything is checked. A failed expectation therefore leaves no rule behind in the real keys.
    const RuleSet rules = automode::ReadRules();
    ::RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\Pirwen\\Tavilo\\Apps", L"users.exe");
    ::RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, L"Software\\Policies\\Pirwen\\Tavilo\\Apps",
                         L"administrators.exe");
    EXPECT_EQ(rules.Match(L"c:\\x\\users.exe"), Mode(static_cast<int>(user)));
    // The mark that the rule comes from the policy shows which key was taken for the
    // administrator's. A reader with the two paths swapped would still find both programs, but
    // with the wrong origins.
    EXPECT_EQ(rules.Match(L"c:\\x\\administrators.exe"), Mode(policy, false, true));
}

TEST(AutoModeUserRules, TheUsersAndThePolicysAreListedApartAndOneUserRuleIsWrittenOrDeleted) {
    constexpr wchar_t kApps[] = L"Software\\Pirwen\\Tavilo\\Apps";
    constexpr wchar_t kPolicyApps[] = L"Software\\Policies\\Pirwen\\Tavilo\\Apps";
    ::RegDeleteTreeW(HKEY_CURRENT_USER, kApps);
    ASSERT_EQ(::RegSetKeyValueW(HKEY_LOCAL_MACHINE, kPolicyApps, L"game.exe", REG_SZ, L"3",
                                2 * sizeof(wchar_t)),
              ERROR_SUCCESS);
    // Written as the program reads it: one four-byte REG_DWORD, the key made on the way.
    EXPECT_TRUE(automode::WriteUserRule(L"c:\\Games\\Player.exe", Rule{2, true}));
    DWORD type = 0, word = 0, size = sizeof(word);
    // RRF_RT_ANY accepts any type, so a value written in the wrong form reaches the checks on type
    // and size below and is not merely reported as missing.
    EXPECT_EQ(::RegGetValueW(HKEY_CURRENT_USER, kApps, L"c:\\Games\\Player.exe", RRF_RT_ANY, &type,
                             &word, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(size, sizeof(DWORD));
    // The full-screen condition is one bit added to the mode, the same form that DecodeRuleWord
    // takes apart.
    EXPECT_EQ(word, 2u | automode::kRuleFullScreenOnly);
    // No rule's name or mode: nothing written.
    EXPECT_FALSE(automode::WriteUserRule(L"games\\player.exe", Rule{1}));
    // A mode outside 0 to 3 would be ignored when read back, so the write refuses it and the
    // caller learns of it at once.
    EXPECT_FALSE(automode::WriteUserRule(L"player.exe", Rule{4}));
    // Too long twice over: for a file name, which may have 255 characters, and for the name of a
    // registry value, which may have 16,383.
    EXPECT_FALSE(automode::WriteUserRule(L"c:\\" + std::wstring(16400, L'a') + L".exe", Rule{1}));

    const RuleSet user = automode::ReadUserRules();
    const RuleSet policy = automode::ReadPolicyRules();
    // Exactly one entry shows two things: the refused writes above left nothing, and the policy's
    // game.exe is not mixed in with the user's rules.
    ASSERT_EQ(user.Entries().size(), 1u);
    EXPECT_EQ(user.Entries()[0].name, L"c:\\Games\\Player.exe");
    // The full path keeps the letter case it was written with, and the rule comes back without the
    // policy mark.
    EXPECT_EQ(user.Entries()[0].rule, (Rule{2, true, false}));
    ASSERT_EQ(policy.Entries().size(), 1u);
    EXPECT_EQ(policy.Entries()[0].name, L"game.exe");
    EXPECT_EQ(policy.Entries()[0].rule, (Rule{3, false, true}));

    EXPECT_TRUE(automode::DeleteUserRule(L"c:\\Games\\Player.exe"));
    EXPECT_TRUE(automode::ReadUserRules().Entries().empty());
    // Deleting succeeds when the value is already absent, since what the caller wants is then
    // true. A rule removed meanwhile by another program is thus no error.
    EXPECT_TRUE(automode::DeleteUserRule(L"c:\\Games\\Player.exe")) << "gone already";
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software\\Policies\\Pirwen\\Tavilo");
}

TEST(AutoModeUserRules, OnlyRulesNewOrChangedAreWrittenAndOnlyRulesGoneAreDeleted) {
    using automode::RuleEntry;
    // Builds an entry the way a read would, with the kind worked out from the name. The origin is
    // left at its default, the user's, because only the user's rules are ever written.
    auto entry = [](const wchar_t* name, int mode, bool fullScreen = false) {
        return RuleEntry{name, automode::ClassifyRuleName(name), Rule{mode, fullScreen}};
    };
    const std::vector<RuleEntry> stored = {entry(L"player.exe", 1), entry(L"c:\\x\\viewer.exe", 2),
                                           entry(L"notes.exe", 3, true)};
    struct Case {
        const char* what;
        std::vector<RuleEntry> wanted;
        std::vector<std::wstring> writes, deletes;
    };
    // Names are matched without regard to letter case, so a list that is merely reordered or
    // respelled writes nothing. A changed rule needs a write and no delete, because the write
    // replaces the value under the same name: player.exe going from 1 to 2 gives one write.
    const Case cases[] = {
        {"nothing changed", stored, {}, {}},
        {"the same in another order and letter case",
         {entry(L"NOTES.EXE", 3, true), entry(L"player.exe", 1), entry(L"C:\\X\\Viewer.exe", 2)},
         {},
         {}},
        {"a mode changed", {entry(L"player.exe", 2), stored[1], stored[2]}, {L"player.exe"}, {}},
        {"full screen changed", {stored[0], stored[1], entry(L"notes.exe", 3)}, {L"notes.exe"}, {}},
        {"one removed", {stored[0], stored[2]}, {}, {L"c:\\x\\viewer.exe"}},
        {"one added", {stored[0], stored[1], stored[2], entry(L"game.exe", 0)}, {L"game.exe"}, {}},
        {"all removed", {}, {}, {L"player.exe", L"c:\\x\\viewer.exe", L"notes.exe"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The stored rules come first and the wanted ones second. Swapped, the call would compile
        // but would delete what was added and write back what was removed.
        const automode::UserRuleChanges changes = automode::DiffUserRules(stored, c.wanted);
        std::vector<std::wstring> writes;
        for (const RuleEntry& written : changes.writes)
            writes.push_back(written.name);
        // Compared in order too. The deletes are expected in the order of the stored rules.
        EXPECT_EQ(writes, c.writes);
        EXPECT_EQ(changes.deletes, c.deletes);
    }
}

TEST(AutoSwitch, ThePolicysZeroOrOneDecidesElseOnlyTheUsersZeroPauses) {
    using automode::AutoSwitchSetting;
    using automode::DecideAutoSwitch;
    struct Case {
        const char* name;
        std::optional<DWORD> policy, user;
        AutoSwitchSetting setting;
    };
    // In the expected setting the first value says whether switching is on, the second whether the
    // policy decided it. A policy value other than 0 or 1 counts as absent, so with the policy's 2
    // the user's 0 still pauses. The user's side is looser: 7 leaves switching on, as only 0 turns
    // it off.
    const Case cases[] = {
        {"nothing written", std::nullopt, std::nullopt, {true, false}},
        {"the user's 1", std::nullopt, 1, {true, false}},
        {"the user's 0", std::nullopt, 0, {false, false}},
        {"the user's 7", std::nullopt, 7, {true, false}},
        {"the policy's 1 over the user's 0", 1, 0, {true, true}},
        {"the policy's 0 over the user's 1", 0, 1, {false, true}},
        {"the policy's 0 alone", 0, std::nullopt, {false, true}},
        {"the policy's 2 is ignored", 2, 0, {false, false}},
        {"the policy's 0xFFFFFFFF is ignored", 0xFFFFFFFF, std::nullopt, {true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecideAutoSwitch(c.policy, c.user), c.setting);
    }
}

TEST(AutoSwitch, IsReadFromTheSettingSectionAndThePolicyKey) {
    constexpr wchar_t kSetting[] = L"Software\\Pirwen\\Tavilo\\Setting";
    constexpr wchar_t kPolicy[] = L"Software\\Policies\\Pirwen\\Tavilo";
    // The value has the same name in both keys, so only root, path and form vary. A failed ASSERT
    // leaves just this lambda, and the checks after it still run.
    auto put = [](HKEY root, const wchar_t* path, DWORD type, const void* data, DWORD size) {
        ASSERT_EQ(::RegSetKeyValueW(root, path, L"AutoSwitch", type, data, size), ERROR_SUCCESS);
    };
    const DWORD zero = 0, one = 1;
    // Eight bytes of zero: a read that ignored size and type would take the first four for a 0 and
    // pause the switching.
    const ULONGLONG wide = 0;
    put(HKEY_CURRENT_USER, kSetting, REG_DWORD, &zero, sizeof(zero));
    ::RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kPolicy, L"AutoSwitch");
    EXPECT_EQ(automode::ReadAutoSwitch(), (automode::AutoSwitchSetting{false, false}));
    put(HKEY_LOCAL_MACHINE, kPolicy, REG_DWORD, &one, sizeof(one));
    // The user's 0 is still stored at this point. The policy's 1 overrides it and also marks the
    // setting as decided by the policy.
    EXPECT_EQ(automode::ReadAutoSwitch(), (automode::AutoSwitchSetting{true, true}));
    // A policy value of eight bytes is no 0 or 1: the user's holds.
    put(HKEY_LOCAL_MACHINE, kPolicy, REG_QWORD, &wide, sizeof(wide));
    EXPECT_EQ(automode::ReadAutoSwitch(), (automode::AutoSwitchSetting{false, false}));
    // Nor is the user's eight-byte zero a pause.
    put(HKEY_CURRENT_USER, kSetting, REG_BINARY, &wide, sizeof(wide));
    // Both values exist now and neither has a usable form, so the result is the same as with
    // nothing written: on, and not by policy.
    EXPECT_EQ(automode::ReadAutoSwitch(), (automode::AutoSwitchSetting{true, false}));
    ::RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kPolicy, L"AutoSwitch");
    ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kSetting, L"AutoSwitch");
    EXPECT_EQ(automode::ReadAutoSwitch(), (automode::AutoSwitchSetting{true, false}));
}

} // namespace

// The note for scripts is volatile, and making it must not make the program's own key
// volatile with it when that key is not there yet (after a removal, on a first start): no
// setting could be kept under it until the next logon.
TEST(AutoModeRunningNote, IsVolatileButLeavesTheProgramsKeyStableForItsSettings) {
    constexpr wchar_t kProgram[] = L"Software\\Pirwen\\Tavilo";
    ::RegDeleteTreeW(HKEY_CURRENT_USER, kProgram);
    // The tree was deleted just above, so this call has to create the program's key itself as well
    // as the note below it. That is the situation in which a volatile parent could come about.
    ASSERT_TRUE(automode::WriteRunningNote(1, L"player.exe"));
    EXPECT_EQ(automode::ReadNotedMode(), 1);
    EXPECT_EQ(automode::ReadRuleNote(), L"player.exe");

    // Tries to create a key that would outlast the logon and gives back only the status. The
    // handle is closed at once, as whether Windows allows the key is all that is asked.
    const auto createStable = [](const wchar_t* path) {
        HKEY key = nullptr;
        const LSTATUS status =
            ::RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_SET_VALUE, nullptr, &key, nullptr);
        if (key != nullptr)
            ::RegCloseKey(key);
        return status;
    };
    // Windows refuses a lasting key under a volatile one. Success here therefore proves that the
    // program's own key is not volatile, and the refusal in the next check proves that the note's
    // key is.
    EXPECT_EQ(createStable(L"Software\\Pirwen\\Tavilo\\Setting"), ERROR_SUCCESS);
    EXPECT_EQ(createStable(L"Software\\Pirwen\\Tavilo\\Running\\Stable"),
              ERROR_CHILD_MUST_BE_VOLATILE)
        << "the note's own key is volatile";

    // No mode and an empty name clear the note. Both readers must then say that there is nothing;
    // in particular the rule's name comes back as absent and not as an empty string, which a
    // caller could take for a rule without a name.
    ASSERT_TRUE(automode::WriteRunningNote(std::nullopt, L""));
    EXPECT_EQ(automode::ReadNotedMode(), std::nullopt);
    EXPECT_EQ(automode::ReadRuleNote(), std::nullopt);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, kProgram);
}
