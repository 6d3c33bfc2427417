// Start-up against races and against settings of the wrong type or size.
#include "e2e/Harness.h"

#include "engine/Settings.h"

#include <algorithm>
#include <vector>

namespace e2e {
namespace {

using settings::kSettingKeyPath;

class Robustness : public ResidentTest {
protected:
    void TearDown() override {
        for (Process& p : m_started)
            if (p.handle && p.Running())
                ::TerminateProcess(p.handle.get(), 99);
        ResidentTest::TearDown();
    }
    std::vector<Process> m_started;
};

TEST_F(Robustness, TenPlainStartsAtOnceLeaveExactlyOneResidentInstance) {
    for (int i = 0; i < 10; ++i)
        m_started.push_back(Start(L""));
    ASSERT_NE(WaitForFrame(15000), nullptr);
    int running = 10;
    WaitUntil(
        [&] {
            running = 0;
            for (const Process& p : m_started)
                running += p.Running() ? 1 : 0;
            return running == 1;
        },
        15000);
    EXPECT_EQ(running, 1);
    EXPECT_EQ(CountFrames(), 1);
    std::vector<std::wstring> calls = EngineCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), L"CheckLibraryReadyNow"), 1)
        << "only the resident instance loads the engine";
    EXPECT_FALSE(ReadDword(kSettingKeyPath, settings::kAutoStart).has_value())
        << "the others changed nothing";
}

struct Stored {
    const char* name;
    DWORD type;
    std::vector<BYTE> data;
};

std::vector<Stored> WrongTypesAndSizes(BYTE small) {
    const wchar_t text[] = L"0";
    return {
        {"string of 4 bytes", REG_SZ, {reinterpret_cast<const BYTE*>(text),
                                       reinterpret_cast<const BYTE*>(text) + 4}},
        {"binary of 0 bytes", REG_BINARY, {}},
        {"binary of 1 byte", REG_BINARY, {small}},
        {"binary of 5 bytes", REG_BINARY, {small, 0, 0, 0, 0}},
        {"binary of 16 bytes", REG_BINARY, std::vector<BYTE>(16, small)},
        {"64-bit", REG_QWORD, {small, 0, 0, 0, 0, 0, 0, 0}},
        {"multi-string", REG_MULTI_SZ, {'0', 0, 0, 0, 0, 0}},
        {"1 MiB", REG_BINARY, std::vector<BYTE>(1 << 20, small)},
    };
}

void Store(const wchar_t* name, const Stored& value) {
    ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, kSettingKeyPath, name, value.type,
                                value.data.empty() ? nullptr : value.data.data(),
                                static_cast<DWORD>(value.data.size())),
              ERROR_SUCCESS);
}

TEST_F(Robustness, AutoStartOfAnyTypeOrSizeReadsAsItsNumberOrTheDefault) {
    // Data of at most 4 bytes is the number (zero-extended); longer data gives the default 1.
    const std::vector<bool> runs = {true, false, false, true, true, true, true, true};
    std::vector<Stored> values = WrongTypesAndSizes(0);
    for (size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(values[i].name);
        KillResident();
        DeleteTree(L"Software\\Pirwen");
        Store(settings::kAutoStart, values[i]);
        Process run = Start(L"");
        if (runs[i]) {
            EXPECT_NE(WaitForFrame(), nullptr);
        } else {
            EXPECT_TRUE(run.WaitExit(5000));
            EXPECT_EQ(FindFrame(), nullptr);
        }
        m_started.push_back(std::move(run));
    }
}

TEST_F(Robustness, ErrorPopUpOfAnyTypeOrSize) {
    // With a display-driver problem: 2 (as data of at most 4 bytes) shows nothing; longer
    // data reads as the default 0, so the notice comes and the value becomes a number 2.
    std::vector<Stored> values = WrongTypesAndSizes(2);
    const std::vector<bool> notice = {true, true, false, true, true, true, true, true};
    for (size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(values[i].name);
        KillResident();
        DeleteTree(L"Software\\Pirwen");
        SetEngineReadiness(2);
        Store(settings::kErrorPopUp, values[i]);
        HWND frame = StartResident();
        ASSERT_NE(frame, nullptr);
        HWND box = nullptr;
        WaitUntil([&] { return (box = FindMessageBox(m_resident.pid)) != nullptr; },
                  notice[i] ? 5000 : 300);
        EXPECT_EQ(box != nullptr, static_cast<bool>(notice[i]));
        if (box != nullptr) {
            ::PostMessageW(box, WM_COMMAND, IDOK, 0);
            EXPECT_EQ(ReadDword(kSettingKeyPath, settings::kErrorPopUp), 2u);
        }
        EXPECT_TRUE(m_resident.Running());
    }
}

} // namespace
} // namespace e2e
