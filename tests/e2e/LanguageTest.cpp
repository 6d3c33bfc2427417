// The running program speaks the user's interface language where the platform's resource
// loader finds it (under Wine the language follows LC_ALL given to the program).
#include "e2e/Harness.h"

#include "engine/Settings.h"

namespace e2e {
namespace {

class Language : public ResidentTest {
protected:
    // Starts the resident instance in `locale`, with the engine in mode 2 (Picture).
    void StartIn(const char* locale, DWORD readiness = 0) {
        SetEngineMode(2);
        SetEngineReadiness(readiness);
        m_launcher = StartWithWineLocale(locale);
        m_frame = WaitForFrame(15000);
        if (m_frame == nullptr)
            return;
        DWORD pid = 0;
        ::GetWindowThreadProcessId(m_frame, &pid);
        m_resident.handle.reset(::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION |
                                                  PROCESS_TERMINATE, FALSE, pid));
        m_resident.pid = pid;
    }
    Process m_launcher;
    HWND m_frame = nullptr;
};

TEST_F(Language, GermanTooltipAndNotice) {
    StartIn("de_DE.UTF-8", 2);
    ASSERT_NE(m_frame, nullptr);
    HWND box = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (box = FindMessageBox(m_resident.pid)) != nullptr; }));
    EXPECT_EQ(MessageBoxText(box),
              L"Installieren Sie vor Verwendung von \"Tavilo\" den korrekten Display-Treiber.");
    ::PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(WaitForTrayTooltip(L"Tavilo - Bild"));
}

TEST_F(Language, TheTooltipIsInTheUsersLanguageOrTheLoadersFallBack) {
    struct Case {
        const char* locale;
        const wchar_t* tooltip;
    };
    const Case cases[] = {
        {"pt_BR.UTF-8", L"Ferramenta Tavilo - Imagem"},
        // No Arabic entry: Wine's loader falls back to English.
        {"ar_SA.UTF-8", L"Tavilo - Picture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        KillResident();
        ASSERT_TRUE(WaitForNoProgramIcon(10000));
        StartIn(c.locale);
        ASSERT_NE(m_frame, nullptr);
        EXPECT_TRUE(WaitForTrayTooltip(c.tooltip));
    }
}

} // namespace
} // namespace e2e
