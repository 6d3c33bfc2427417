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
    // The window is a Store frame: what it stands for is its child's, which can change while
    // the frame stays.
    bool storeFrame = false;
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

// Who owns a top-level window: the window and its thread and process, as
// GetWindowThreadProcessId gives them (one question, nothing opened); all zero for a window gone.
struct WindowOwner {
    HWND window = nullptr;
    DWORD processId = 0;
    DWORD threadId = 0;
    friend bool operator==(const WindowOwner&, const WindowOwner&) = default;
};
WindowOwner OwnerOfWindow(HWND window);

// Where a top-level window is: its window rectangle and its client area, both on the screen;
// false for a window gone.
struct WindowPlace {
    RECT window{};
    RECT client{};
};
bool PlaceOfWindow(HWND window, WindowPlace& place);

// The seams of FrontCache, the real ones by default: who owns a window, the full look, where a
// window is, the full-screen judgement (nullptr: WindowCoversItsMonitor).
struct FrontProbes {
    WindowOwner (*owner)(HWND) = OwnerOfWindow;
    Front (*classify)(HWND, DWORD) = ClassifyWindow;
    bool (*place)(HWND, WindowPlace&) = PlaceOfWindow;
    bool (*fullScreen)(HWND) = nullptr;
};

// ClassifyWindow for windows in front, remembering the last few windows judged, so that a storm
// of changes among the same few programs costs three questions per event (who owns the window,
// where it and its client area are), not a whole look. A window is known again only by its
// handle together with its thread's and process's ids, asked afresh at each look: a handle
// taken over by another program's window, or a process id by another process, is judged afresh
// (the full look keeps its defences: the process opened, the window asked again). Full screen
// is judged again whenever the window or its client area has moved or changed size since it was
// last judged, and for every window after Clear (the frame calls it when the displays change).
// Never remembered: a Store frame (its child, so its program, can change behind the frame), a
// window that could not be read (unknown), nothing in front.
class FrontCache {
public:
    explicit FrontCache(DWORD ownProcessId, const FrontProbes& probes = {});

    Front Look(HWND window);
    void Clear() noexcept;

    static constexpr size_t kCapacity = 8;

private:
    struct Entry {
        WindowOwner owner;
        Front front;
        WindowPlace place; // where the window was when its full screen was judged
    };
    bool JudgeFullScreen(HWND window) const;
    DWORD m_ownProcessId;
    FrontProbes m_probes;
    Entry m_entries[kCapacity] = {};
    size_t m_count = 0;
    size_t m_next = 0; // the entry replaced next once all are in use
};

// The programs that have a visible top-level window now (unowned, not a tool window), as
// ClassifyWindow finds them: Store programs by their own image, the shell's and `ownProcessId`'s
// windows left out. One full path per file name, in the windows' order. No window is sent a
// message and no title is read.
std::vector<std::wstring> ProgramsWithWindows(DWORD ownProcessId);

} // namespace automode
