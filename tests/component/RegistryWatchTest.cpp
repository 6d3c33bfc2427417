// The watcher thread in this process, against the real Setting key, posting to a window of
// the frame's class made by the test.
#include "engine/RegistryWatch.h"
#include "engine/Settings.h"
#include "framework/Handles.h"
#include "protocol/Protocol.h"
#include "support/MessagePump.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::vector<LPARAM> g_received;

LRESULT CALLBACK Receiver(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_APP_MODE_CHANGED)
        g_received.push_back(lParam);
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

class RegistryWatch : public testing::Test {
protected:
    void SetUp() override {
        g_received.clear();
        ::RegDeleteTreeW(HKEY_CURRENT_USER, settings::kSettingKeyPath);
        ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, settings::kSettingKeyPath, 0, nullptr, 0,
                                    KEY_ALL_ACCESS, nullptr, m_key.put(), nullptr),
                  ERROR_SUCCESS);
        WNDCLASSW wc{};
        wc.lpfnWndProc = Receiver;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = kMainWindowClass;
        ::RegisterClassW(&wc);
        CreateReceiver();

        // The thread's diagnostic lines go to a file in place of standard output.
        wchar_t dir[MAX_PATH];
        ::GetTempPathW(MAX_PATH, dir);
        m_outputPath = std::wstring(dir) + L"tavilo-watch-output.txt";
        m_previousOut = ::GetStdHandle(STD_OUTPUT_HANDLE);
        m_output.reset(::CreateFileW(m_outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                     CREATE_ALWAYS, 0, nullptr));
        ASSERT_NE(m_output.get(), INVALID_HANDLE_VALUE);
        ::SetStdHandle(STD_OUTPUT_HANDLE, m_output.get());

        m_thread.reset(::CreateThread(nullptr, 0, RegistryWatchThread, nullptr, 0, nullptr));
        ASSERT_TRUE(m_thread);
        ASSERT_TRUE(
            PumpMessagesUntil([&] { return Output().find("Waiting") != std::string::npos; }));
    }

    void TearDown() override {
        // Deleting the key ends the thread; then standard output can be put back.
        m_key.reset();
        ::RegDeleteTreeW(HKEY_CURRENT_USER, settings::kSettingKeyPath);
        // Wine does not signal a deleted key's watch: a thread still waiting ends with the
        // test's process.
        ::WaitForSingleObject(m_thread.get(), 300);
        ::SetStdHandle(STD_OUTPUT_HANDLE, m_previousOut);
        m_output.reset();
        if (m_receiver != nullptr)
            ::DestroyWindow(m_receiver);
    }

    void CreateReceiver() {
        m_receiver = ::CreateWindowExW(0, kMainWindowClass, L"", 0, 0, 0, 0, 0, nullptr, nullptr,
                                       ::GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(m_receiver, nullptr);
    }

    // Waits for the next message and returns its lParam, or -100 when none came.
    LPARAM NextMessage() {
        size_t seen = m_consumed;
        if (!PumpMessagesUntil([&] { return g_received.size() > seen; }))
            return -100;
        // A write can be reported more than once; settle, then take the last.
        PumpMessagesUntil([] { return false; }, 300);
        m_consumed = g_received.size();
        return g_received.back();
    }

    void SetValue(const wchar_t* name, DWORD value) {
        ASSERT_EQ(::RegSetValueExW(m_key.get(), name, 0, REG_DWORD,
                                   reinterpret_cast<const BYTE*>(&value), sizeof(value)),
                  ERROR_SUCCESS);
    }

    std::string Output() const {
        std::ifstream in(std::filesystem::path(m_outputPath), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    UniqueRegKey m_key;
    HWND m_receiver = nullptr;
    std::wstring m_outputPath;
    HANDLE m_previousOut = nullptr;
    UniqueKernelHandle m_output;
    UniqueKernelHandle m_thread;
    size_t m_consumed = 0;
};

TEST_F(RegistryWatch, EveryChangeUnderTheKeyPostsTheClampedMode) {
    struct Step {
        const char* what;
        std::function<void()> change;
        LPARAM lParam;
    };
    UniqueRegKey subkey;
    const Step steps[] = {
        {"Mode 2", [&] { SetValue(settings::kMode, 2); }, 2},
        {"Mode 7", [&] { SetValue(settings::kMode, 7); }, 0},
        {"Mode 3", [&] { SetValue(settings::kMode, 3); }, 3},
        {"Mode 0xFFFFFFFF", [&] { SetValue(settings::kMode, 0xFFFFFFFF); }, 0},
        {"Mode 1", [&] { SetValue(settings::kMode, 1); }, 1},
        {"AutoStart", [&] { SetValue(settings::kAutoStart, 0); }, 1},
        {"ErrorPopUp", [&] { SetValue(settings::kErrorPopUp, 2); }, 1},
        {"a subkey",
         [&] {
             ::RegCreateKeyExW(m_key.get(), L"Sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                               subkey.put(), nullptr);
         },
         1},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_EQ(NextMessage(), step.lParam);
    }
    EXPECT_EQ(::WaitForSingleObject(m_thread.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

TEST_F(RegistryWatch, AMissingModeIsReportedReadAsZeroAndWatchingGoesOn) {
    SetValue(settings::kAutoStart, 0); // no Mode yet, as on a machine no installer touched
    EXPECT_EQ(NextMessage(), 0);
    EXPECT_NE(Output().find("Error in RegOpenKeyEx (2).\n"), std::string::npos);
    SetValue(settings::kMode, 3);
    EXPECT_EQ(NextMessage(), 3);
}

TEST_F(RegistryWatch, AModeOfAnyTypeOrSizeIsReadSafelyAndWatchingGoesOn) {
    struct Case {
        const char* name;
        DWORD type;
        std::vector<BYTE> data;
        LPARAM lParam;
    };
    const Case cases[] = {
        {"string \"2\" of 4 bytes: 0x32, above 3", REG_SZ, {'2', 0, 0, 0}, 0},
        {"one byte of binary", REG_BINARY, {3}, 3},
        {"64-bit", REG_QWORD, {2, 0, 0, 0, 0, 0, 0, 0}, 0},
        {"1 MiB", REG_BINARY, std::vector<BYTE>(1 << 20, 1), 0},
        {"a number again", REG_DWORD, {2, 0, 0, 0}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(::RegSetValueExW(m_key.get(), settings::kMode, 0, c.type, c.data.data(),
                                   static_cast<DWORD>(c.data.size())),
                  ERROR_SUCCESS);
        EXPECT_EQ(NextMessage(), c.lParam);
    }
}

TEST_F(RegistryWatch, WithNoFrameWindowNothingIsPostedAndWatchingGoesOn) {
    ::DestroyWindow(m_receiver);
    m_receiver = nullptr;
    SetValue(settings::kMode, 2);
    PumpMessagesUntil([] { return false; }, 500);
    EXPECT_TRUE(g_received.empty());
    CreateReceiver();
    SetValue(settings::kMode, 1);
    EXPECT_EQ(NextMessage(), 1);
}

TEST_F(RegistryWatch, DeletingTheKeyEndsTheThreadWithItsDiagnostic) {
    // Windows signals a watch when its key is deleted; Wine does not, but signals the removal
    // of a subkey, which deleting the tree does first.
    SetValue(settings::kMode, 2);
    EXPECT_EQ(NextMessage(), 2);
    UniqueRegKey subkey;
    ASSERT_EQ(::RegCreateKeyExW(m_key.get(), L"Sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                subkey.put(), nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(NextMessage(), 2);
    subkey.reset();
    m_key.reset();
    ASSERT_EQ(::RegDeleteTreeW(HKEY_CURRENT_USER, settings::kSettingKeyPath), ERROR_SUCCESS);
    ASSERT_EQ(::WaitForSingleObject(m_thread.get(), 5000), static_cast<DWORD>(WAIT_OBJECT_0));
    DWORD exitCode = 0;
    ::GetExitCodeThread(m_thread.get(), &exitCode);
    EXPECT_EQ(exitCode, 1u);
    // The thread sees the key gone at its re-open (2) or, when it was quicker than the
    // deletion, at its read of Mode or its new registration (1018, ERROR_KEY_DELETED).
    std::string output = Output();
    const std::string waiting = "Waiting for a change in the specified key...\n";
    ASSERT_EQ(output.substr(0, waiting.size()), waiting);
    std::string last = output.substr(waiting.size());
    EXPECT_TRUE(std::regex_match(
        last, std::regex("Error in (RegOpenKeyEx|RegNotifyChangeKeyValue) \\((2|1018)\\)\\.\n")))
        << last;
}

} // namespace
