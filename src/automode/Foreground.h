// What is in front: the program whose window the foreground is, judged without sending that
// window (or any other program's) a single message: a window that does not answer, or a
// program that lies in its answers, can neither stall nor steer the judgement.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace automode {

enum class FrontKind {
    Neutral, // this program's own windows, the shell's, the lock screen: they change nothing
    Unknown, // a process that cannot be read, a window gone, a Store frame without its program
    Program, // a program, by the full path of its image
};

struct Front {
    FrontKind kind = FrontKind::Neutral;
    std::wstring path;       // FrontKind::Program only
    bool fullScreen = false; // its window's client area covers its monitor
    // The process of the top-level window judged (a Store frame's is the frame host's, not its
    // program's): whose window's moves can take it into or out of full screen.
    DWORD windowProcess = 0;
};

// The full path of the image of process `processId` (OpenProcess with
// PROCESS_QUERY_LIMITED_INFORMATION, QueryFullProcessImageNameW, the handle closed); nothing
// when it cannot be read (elevated, protected, ended).
std::optional<std::wstring> ProcessImagePath(DWORD processId);

// True for the shell's windows that change nothing, from the one table of them: by window
// class alone, or by class and the file name of the process's image, or by that file name
// alone. Pass an empty `imageFileName` to ask by class before the process is read.
bool IsNeutralShellWindow(std::wstring_view windowClass, std::wstring_view imageFileName);

// The program behind top-level window `window`. A window of `ownProcessId` is neutral (tests
// give 0 to judge their own windows as another program's). A Store program's frame
// (class ApplicationFrameWindow of ApplicationFrameHost.exe) stands for the process of its child
// of class Windows.UI.Core.CoreWindow that another process owns.
Front ClassifyWindow(HWND window, DWORD ownProcessId);
// The same, with this process's windows neutral.
Front ClassifyForeground(HWND window);

// The programs that have a visible top-level window now (unowned, not a tool window), as
// ClassifyWindow finds them: Store programs by their own image, the shell's and `ownProcessId`'s
// windows left out. One full path per file name, in the windows' order. No window is sent a
// message and no title is read.
std::vector<std::wstring> ProgramsWithWindows(DWORD ownProcessId);

} // namespace automode
