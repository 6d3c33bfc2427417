// The real icon as the user sees it: its tooltip, read from the shell's process, follows the
// mode whether it changes by message, from the menu or by another program's registry write;
// its menu, read from the screen, follows the Windows light or dark mode, announced or not.
#include "e2e/Harness.h"

#include "menuskin/Colors.h"
#include "menuskin/MenuPalette.h"
#include "unit/GdiTestSupport.h"

#include <algorithm>
#include <map>

#include "engine/Settings.h"
#include "protocol/Protocol.h"
#include "res/resource.h"
#include "support/WindowsMode.h"

namespace e2e {
namespace {

class NotificationArea : public ResidentTest {};

TEST_F(NotificationArea, TooltipFollowsTheModeByMessageAndByRegistryWrite) {
    SetEngineMode(1);
    HWND frame = StartResident();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(WaitForTrayTooltip(L"Tavilo - Movie"));

    ::PostMessageW(frame, WM_APP_SET_MODE, kSetModeQuiet, 2);
    EXPECT_TRUE(WaitForTrayTooltip(L"Tavilo - Picture"));

    ::PostMessageW(frame, WM_COMMAND, ID_MODE_NORMAL, 0);
    EXPECT_TRUE(WaitForTrayTooltip(L"Tavilo - Normal"));

    // The hardware changes the mode behind the program's back, and another program writes it.
    SetEngineMode(3);
    WriteDword(settings::kSettingKeyPath, settings::kMode, 3);
    EXPECT_TRUE(WaitForTrayTooltip(L"Tavilo - Music"));
}

TEST_F(NotificationArea, SwitchingOffRemovesTheIconAndOnBringsItBack) {
    SetEngineMode(2);
    HWND frame = StartResident();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(WaitForTrayTooltip(L"Tavilo - Picture"));

    ::PostMessageW(frame, WM_APP_ENABLE, 0, 0);
    EXPECT_TRUE(WaitForNoProgramIcon());

    SetEngineMode(0);
    ::PostMessageW(frame, WM_APP_ENABLE, 1, 0);
    EXPECT_TRUE(WaitForTrayTooltip(L"Tavilo - Normal"));
}

TEST_F(NotificationArea, WatcherReportsOnStandardOutputAndFollowsAnyWriteUnderSetting) {
    // Standard output into a file, as a person redirecting it would see the lines.
    wchar_t dir[MAX_PATH];
    ::GetTempPathW(MAX_PATH, dir);
    std::wstring outputPath = std::wstring(dir) + L"tavilo-e2e-stdout.txt";
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    UniqueKernelHandle output(::CreateFileW(outputPath.c_str(), GENERIC_WRITE,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                            CREATE_ALWAYS, 0, nullptr));
    ASSERT_NE(output.get(), INVALID_HANDLE_VALUE);
    std::wstring exe = ProgramPath();
    std::wstring commandLine = L"\"" + exe + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = output.get();
    si.hStdError = output.get();
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(::CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0,
                                 nullptr, nullptr, &si, &pi));
    ::CloseHandle(pi.hThread);
    m_resident.handle.reset(pi.hProcess);
    m_resident.pid = pi.dwProcessId;
    ASSERT_NE(WaitForFrame(), nullptr);
    ASSERT_TRUE(WaitForTrayTooltip(L"Tavilo - Normal"));

    auto readOutput = [&] {
        std::string text;
        UniqueKernelHandle in(::CreateFileW(outputPath.c_str(), GENERIC_READ,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                            OPEN_EXISTING, 0, nullptr));
        char buffer[4096];
        DWORD got = 0;
        while (::ReadFile(in.get(), buffer, sizeof(buffer), &got, nullptr) && got > 0)
            text.append(buffer, got);
        return text;
    };
    EXPECT_TRUE(WaitUntil(
        [&] { return readOutput() == "Waiting for a change in the specified key...\n"; }));

    // No installer ever wrote Mode here: the first change reports it and keeps watching.
    SetEngineMode(2);
    WriteDword(settings::kSettingKeyPath, settings::kErrorPopUp, 5);
    EXPECT_TRUE(WaitForTrayTooltip(L"Tavilo - Picture"));
    EXPECT_NE(readOutput().find("Error in RegOpenKeyEx (2).\n"), std::string::npos);

    SetEngineMode(1);
    WriteDword(settings::kSettingKeyPath, settings::kMode, 1);
    EXPECT_TRUE(WaitForTrayTooltip(L"Tavilo - Movie"));

    SetEngineMode(3);
    WriteDword(settings::kSettingKeyPath, settings::kAutoStart, 1);
    EXPECT_TRUE(WaitForTrayTooltip(L"Tavilo - Music"));
}

// The resident's open context menu: its window, once it shows.
HWND WaitForOpenMenu(DWORD pid) {
    HWND found = nullptr;
    WaitUntil([&] {
        for (HWND w = ::FindWindowW(L"#32768", nullptr); w != nullptr;
             w = ::FindWindowExW(nullptr, w, L"#32768", nullptr)) {
            DWORD owner = 0;
            ::GetWindowThreadProcessId(w, &owner);
            if (owner == pid && ::IsWindowVisible(w)) {
                found = w;
                return true;
            }
        }
        return false;
    });
    return found;
}

// The colour most of the open menu's pixels have, read from the screen as a user sees it.
COLORREF OpenMenuField(HWND frame, DWORD pid) {
    ::PostMessageW(frame, WM_APP_TRAY_NOTIFY, 128, WM_RBUTTONDOWN);
    HWND menu = WaitForOpenMenu(pid);
    EXPECT_NE(menu, nullptr) << "the menu did not open";
    if (menu == nullptr)
        return CLR_INVALID;
    // A message the frame's thread answers comes back once that thread is in the menu's
    // loop; the painting itself comes when that loop finds its queue empty, so a machine
    // under load may show the menu's unpainted white a little longer: the dominant colour is
    // read until it is a skin's own or a second has passed (the light skin's is white too).
    ::SendMessageTimeoutW(frame, WM_NULL, 0, 0, SMTO_NORMAL, 5000, nullptr);
    std::map<COLORREF, int> counts;
    for (int attempt = 0; attempt < 20; ++attempt) {
        RECT r{};
        ::GetWindowRect(menu, &r);
        const int width = r.right - r.left, height = r.bottom - r.top;
        Surface shot(width, height, RGB(1, 2, 3));
        HDC screen = ::GetDC(nullptr);
        ::BitBlt(shot.dc(), 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
        ::ReleaseDC(nullptr, screen);
        counts.clear();
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                ++counts[shot.At(x, y)];
        const COLORREF dominant =
            std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                return a.second < b.second;
            })->first;
        if (dominant != 0xFFFFFF)
            break;
        ::Sleep(50);
    }
    // Closed by switching the program off and on, as "-stop" and "-start" do: the frame ends
    // the open menu itself.
    ::PostMessageW(frame, WM_APP_ENABLE, 0, 0);
    ::PostMessageW(frame, WM_APP_ENABLE, 1, 0);
    EXPECT_TRUE(WaitUntil([&] { return !::IsWindowVisible(menu); })) << "the menu stayed open";
    return std::max_element(counts.begin(), counts.end(),
                            [](auto& a, auto& b) { return a.second < b.second; })
        ->first;
}

TEST_F(NotificationArea, TheMenuFollowsTheWindowsModeFromItsNextOpeningAnnouncedOrNot) {
    WindowsModeScope mode;
    mode.Set(false);
    SetEngineMode(1);
    HWND frame = StartResident();
    ASSERT_NE(frame, nullptr);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(frame, &pid);

    EXPECT_EQ(Hex(OpenMenuField(frame, pid)), Hex(0xFFFFFF)) << "light: the white field";
    // The value written with no broadcast at all, as an instance that hears no announcement
    // (an elevated one) sees a switch: the next menu is dark all the same.
    mode.Write(true);
    const COLORREF dark = OpenMenuField(frame, pid);
    EXPECT_GE(ContrastRatio(0xFFFFFF, dark), 14.1) << "dark, unannounced: " << Hex(dark);
    mode.Write(false);
    EXPECT_EQ(Hex(OpenMenuField(frame, pid)), Hex(0xFFFFFF)) << "light again, unannounced";
    // Announced as Windows announces it, the switch reads the same.
    mode.Set(true);
    const COLORREF announced = OpenMenuField(frame, pid);
    EXPECT_GE(ContrastRatio(0xFFFFFF, announced), 14.1) << "dark, announced: " << Hex(announced);
}

} // namespace
} // namespace e2e
