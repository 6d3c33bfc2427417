// Drives the real TaviloStudio.exe from outside, as other programs do: processes started
// with an exact command line, the frame found by its class name, posted messages, registry
// values, and the stand-in engine's call log.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/Handles.h"

namespace e2e {

std::wstring BinDir();
std::wstring ProgramPath();

// A process a test started. One still running when the test lets go of it is ended, so a
// hung run cannot hold the single-instance marker through the tests after it.
struct Process {
    UniqueKernelHandle handle;
    DWORD pid = 0;

    Process() = default;
    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;
    ~Process();

    bool Running() const;
    // Waits for the process to end; false when it is still running after `ms`.
    bool WaitExit(DWORD ms) const;
    // The exit code, or STILL_ACTIVE.
    DWORD ExitCode() const;
    // Ends the process if it still runs, and waits until it has.
    void End();
};

// Starts TaviloStudio.exe under Wine with the Unix locale `locale` (LC_ALL), which is how
// Wine takes the interface language; the process returned is the launcher, not the program.
Process StartWithWineLocale(const char* locale);

// Starts `exe` with exactly "\"exe\"" + (args empty ? "" : " " + args) as its command line.
Process Start(const std::wstring& args, const std::wstring& exe = ProgramPath());

bool WaitUntil(const std::function<bool()>& condition, DWORD ms = 5000);
HWND FindFrame();
// How many windows of the frame's class exist (one per resident instance).
int CountFrames();
HWND WaitForFrame(DWORD ms = 10000);
// Ends the resident instance of this prefix, if any, and waits until it is gone.
void KillResident();

// HKEY_CURRENT_USER values.
std::optional<DWORD> ReadDword(const wchar_t* path, const wchar_t* name);
void WriteDword(const wchar_t* path, const wchar_t* name, DWORD value);
void DeleteTree(const wchar_t* path);

// The stand-in engine.
std::vector<std::wstring> EngineCalls();
void ClearEngineCalls();
void SetEngineMode(DWORD mode);
DWORD EngineMode();
void SetEngineReadiness(DWORD code);

// The mode panel: the 800 x 200 dialog of the frame's thread.
HWND FindPanel(HWND frame);
// The top-level windows of process `pid`, shown or not.
std::vector<HWND> TopLevelWindowsOf(DWORD pid);
// The driver notice: a message box titled "Tavilo" of process `pid`, and its text.
HWND FindMessageBox(DWORD pid);
std::wstring MessageBoxText(HWND box);

// The engine calls that something done to the running frame caused, told from later ones by a
// marker message posted behind it: the marker's SetTavMode(markerMode) ends what is returned.
// `markerMode` must differ from any mode the action itself could set.
//   ModeCommand: the menu's mode command. It touches neither the panel nor posts a refresh,
//                so what a test sees of those afterwards is the action's; it sets the mode
//                and the icon. The frame ignores it while switched off.
//   QuietSet:    WM_APP_SET_MODE with wParam 255, which works while switched off too; it
//                hides the panel and posts a refresh of its own.
enum class Marker { ModeCommand, QuietSet };

// Posts `message` to the frame, then the marker, both before the frame runs again.
std::vector<std::wstring> CallsCausedBy(HWND frame, UINT message, WPARAM wParam, LPARAM lParam,
                                        int markerMode, Marker marker = Marker::ModeCommand);
// Runs `action` (which must have posted all it posts when it returns), then posts the marker.
std::vector<std::wstring> CallsCausedBy(HWND frame, const std::function<void()>& action,
                                        int markerMode, Marker marker = Marker::ModeCommand);
// Waits (at most `ms`) until the call log has stopped changing.
void WaitForEngineCallsToSettle(DWORD ms = 5000);

// A shell link's target and arguments, as the shell reads them from the file.
struct LinkContents {
    std::wstring target, arguments;
};
LinkContents ReadLink(const std::wstring& file);

// Each test starts from no settings, a fresh stand-in engine state and no resident instance,
// and leaves none behind.
class ResidentTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Starts a plain resident instance and waits for its frame and its start-up calls.
    HWND StartResident(const std::wstring& args = L"");

    Process m_resident;
};

} // namespace e2e

namespace e2e {
// The tooltips of the notification-area icons, read from the shell's tooltip windows in the
// shell's own process (what a user sees when pointing at an icon).
std::vector<std::wstring> TrayTooltips();
// Waits until some icon's tooltip is `text`.
bool WaitForTrayTooltip(const std::wstring& text, DWORD ms = 5000);
// How many icons have a tooltip that names the program.
int CountProgramIcons();
// Waits until no icon's tooltip names the program (removing an icon takes the shell here
// about two seconds).
bool WaitForNoProgramIcon(DWORD ms = 8000);
} // namespace e2e
