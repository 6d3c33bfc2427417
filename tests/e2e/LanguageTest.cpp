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

TEST_F(Language, PortugueseOfBrazilTitlesTheTooltip) {
    StartIn("pt_BR.UTF-8");
    ASSERT_NE(m_frame, nullptr);
    EXPECT_TRUE(WaitForTrayTooltip(L"Ferramenta Tavilo - Imagem"));
}

TEST_F(Language, ALanguageWithoutTextsFallsBackToTheLoadersChoice) {
    StartIn("ar_SA.UTF-8");
    ASSERT_NE(m_frame, nullptr);
    // No Arabic entry: Wine's loader falls back to English.
    EXPECT_TRUE(WaitForTrayTooltip(L"Tavilo - Picture"));
}

} // namespace
} // namespace e2e
