#include "automode/Foreground.h"

#include "automode/Rules.h"
#include "framework/Handles.h"
#include "framework/Monitor.h"

#include <iterator>

namespace automode {

namespace {

constexpr wchar_t kStoreFrameClass[] = L"ApplicationFrameWindow";
constexpr wchar_t kStoreFrameHost[] = L"ApplicationFrameHost.exe";
constexpr wchar_t kCoreWindowClass[] = L"Windows.UI.Core.CoreWindow";
// A Store frame holds a handful of children; a window that claims the class with more is not
// searched further.
constexpr int kMaxStoreChildren = 64;

// The shell's windows that change nothing, in one place. A null field matches anything.
struct NeutralShellWindowEntry {
    const wchar_t* windowClass;
    const wchar_t* imageFileName;
};
constexpr NeutralShellWindowEntry kNeutralShellWindows[] = {
    // The taskbars, and the desktop behind the icons.
    {L"Shell_TrayWnd", nullptr},
    {L"Shell_SecondaryTrayWnd", nullptr},
    {L"Progman", nullptr},
    {L"WorkerW", nullptr},
    // The task switcher (Alt+Tab, Win+Tab) of each Windows generation.
    {L"MultitaskingViewFrame", nullptr},
    {L"XamlExplorerHostIslandWindow", nullptr},
    {L"TaskSwitcherWnd", nullptr},
    // The notification area's overflow.
    {L"NotifyIconOverflowWindow", nullptr},
    {L"TopLevelWindowForOverflowXamlIsland", nullptr},
    // Start, search and the shell's flyouts: core windows of the shell's experience hosts.
    {kCoreWindowClass, L"StartMenuExperienceHost.exe"},
    {kCoreWindowClass, L"SearchHost.exe"},
    {kCoreWindowClass, L"SearchApp.exe"},
    {kCoreWindowClass, L"ShellExperienceHost.exe"},
    // The lock screen, whatever its window.
    {nullptr, L"LockApp.exe"},
};

bool Matches(const wchar_t* wanted, std::wstring_view actual) {
    return wanted == nullptr || SamePath(wanted, actual);
}

std::wstring WindowClass(HWND window) {
    wchar_t name[257] = {}; // a class name has at most 256 characters
    const int length = ::GetClassNameW(window, name, static_cast<int>(std::size(name)));
    return std::wstring(name, length > 0 ? static_cast<size_t>(length) : 0);
}

// The image of the open `process`, in the Win32 form ("C:\\Program Files\\..."): first in a
// buffer of MAX_PATH, then in one of the longest path there is.
std::optional<std::wstring> OpenProcessImage(HANDLE process) {
    std::wstring path;
    for (DWORD room : {DWORD{MAX_PATH}, DWORD{32768}}) {
        path.assign(room, L'\0');
        DWORD length = room;
        if (::QueryFullProcessImageNameW(process, 0, path.data(), &length) && length > 0 &&
            length < room) {
            path.resize(length);
            return path;
        }
        if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER)
            break;
    }
    return std::nullopt;
}

// The image of the process that owns `window`, and that process's id. The window is asked
// for its process again once the process is open: while the window lives, its process does, so
// the handle is that process's and not one that took over the id of a process just ended.
std::optional<std::wstring> WindowProcessImage(HWND window, DWORD& processId) {
    processId = 0;
    ::GetWindowThreadProcessId(window, &processId);
    if (processId == 0)
        return std::nullopt;
    UniqueKernelHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    if (!process)
        return std::nullopt;
    DWORD again = 0;
    ::GetWindowThreadProcessId(window, &again);
    if (again != processId)
        return std::nullopt;
    return OpenProcessImage(process.get());
}

} // namespace

std::optional<std::wstring> ProcessImagePath(DWORD processId) {
    UniqueKernelHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    if (!process)
        return std::nullopt;
    return OpenProcessImage(process.get());
}

bool IsNeutralShellWindow(std::wstring_view windowClass, std::wstring_view imageFileName) {
    for (const NeutralShellWindowEntry& entry : kNeutralShellWindows)
        if ((entry.windowClass != nullptr || entry.imageFileName != nullptr) &&
            Matches(entry.windowClass, windowClass) && Matches(entry.imageFileName, imageFileName))
            return true;
    return false;
}

Front ClassifyWindow(HWND window, DWORD ownProcessId) {
    Front front;
    if (window == nullptr || window == ::GetDesktopWindow())
        return front; // neutral: nothing in front, as for a moment while windows change
    if (!::IsWindow(window)) {
        front.kind = FrontKind::Unknown;
        return front;
    }
    DWORD processId = 0;
    ::GetWindowThreadProcessId(window, &processId);
    if (processId != 0 && processId == ownProcessId)
        return front;
    const DWORD windowProcess = processId;
    // By class first: the shell's own windows cost no process look-up.
    const std::wstring windowClass = WindowClass(window);
    if (IsNeutralShellWindow(windowClass, {}))
        return front;
    front.kind = FrontKind::Unknown;
    std::optional<std::wstring> image = WindowProcessImage(window, processId);
    if (!image)
        return front;
    if (IsNeutralShellWindow(windowClass, FileNamePart(*image)))
        return Front{};
    if (SamePath(windowClass, kStoreFrameClass) &&
        SamePath(FileNamePart(*image), kStoreFrameHost)) {
        // The frame's program is its core window's process. While the program is suspended or
        // minimised the frame holds no such child: which program it is cannot be told.
        front.storeFrame = true;
        const DWORD frameProcess = processId;
        image.reset();
        HWND child = nullptr;
        for (int i = 0; i < kMaxStoreChildren; ++i) {
            child = ::FindWindowExW(window, child, kCoreWindowClass, nullptr);
            if (child == nullptr)
                break;
            DWORD childProcess = 0;
            ::GetWindowThreadProcessId(child, &childProcess);
            if (childProcess == 0 || childProcess == frameProcess)
                continue;
            if (childProcess == ownProcessId) {
                Front neutral;
                neutral.storeFrame = true;
                return neutral;
            }
            image = WindowProcessImage(child, childProcess);
            break;
        }
        if (!image)
            return front;
        if (IsNeutralShellWindow(kCoreWindowClass, FileNamePart(*image))) {
            Front neutral;
            neutral.storeFrame = true;
            return neutral;
        }
    }
    front.kind = FrontKind::Program;
    front.path = std::move(*image);
    front.fullScreen = WindowCoversItsMonitor(window);
    front.windowProcess = windowProcess;
    return front;
}

Front ClassifyForeground(HWND window) {
    return ClassifyWindow(window, ::GetCurrentProcessId());
}

WindowOwner OwnerOfWindow(HWND window) {
    WindowOwner owner;
    DWORD processId = 0;
    const DWORD threadId = ::GetWindowThreadProcessId(window, &processId);
    if (threadId != 0 && processId != 0)
        owner = WindowOwner{window, processId, threadId};
    return owner;
}

bool PlaceOfWindow(HWND window, WindowPlace& place) {
    if (!::GetWindowRect(window, &place.window) || !::GetClientRect(window, &place.client))
        return false;
    ::MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&place.client), 2);
    return true;
}

namespace {
bool SamePlace(const WindowPlace& a, const WindowPlace& b) {
    return ::EqualRect(&a.window, &b.window) && ::EqualRect(&a.client, &b.client);
}
} // namespace

FrontCache::FrontCache(DWORD ownProcessId, const FrontProbes& probes)
    : m_ownProcessId(ownProcessId), m_probes(probes) {}

bool FrontCache::JudgeFullScreen(HWND window) const {
    return m_probes.fullScreen != nullptr ? m_probes.fullScreen(window)
                                          : WindowCoversItsMonitor(window);
}

Front FrontCache::Look(HWND window) {
    if (window == nullptr || window == ::GetDesktopWindow())
        return Front{};
    const WindowOwner owner = m_probes.owner(window);
    if (owner.window != nullptr) {
        for (size_t i = 0; i < m_count; ++i) {
            Entry& entry = m_entries[i];
            if (entry.owner != owner)
                continue;
            if (entry.front.kind != FrontKind::Program)
                return entry.front;
            // The monitor's judgement is the dear part of a look (under Wine about three
            // quarters of it): made again only when the window has moved.
            WindowPlace place;
            if (!m_probes.place(window, place))
                break; // gone meanwhile: looked at in full
            if (!SamePlace(place, entry.place)) {
                entry.front.fullScreen = JudgeFullScreen(window);
                entry.place = place;
            }
            return entry.front;
        }
    }
    WindowPlace place;
    const bool placed = owner.window != nullptr && m_probes.place(window, place);
    Front front = m_probes.classify(window, m_ownProcessId);
    // Remembered only when the window's owner, asked before and after the look, stayed the
    // same, and the window stayed where it was: the look was of that owner's window there.
    WindowPlace after;
    if (placed && front.kind != FrontKind::Unknown && !front.storeFrame &&
        m_probes.owner(window) == owner && m_probes.place(window, after) &&
        SamePlace(place, after)) {
        size_t slot = m_count;
        if (m_count < kCapacity) {
            ++m_count;
        } else {
            slot = m_next;
            m_next = (m_next + 1) % kCapacity;
        }
        m_entries[slot] = Entry{owner, front, place};
    }
    return front;
}

void FrontCache::Clear() noexcept {
    for (Entry& entry : m_entries)
        entry = Entry{};
    m_count = 0;
    m_next = 0;
}

std::vector<std::wstring> ProgramsWithWindows(DWORD ownProcessId) {
    struct Search {
        DWORD ownProcessId;
        std::vector<std::wstring> paths;
    } search{ownProcessId, {}};
    ::EnumWindows(
        [](HWND window, LPARAM lParam) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(lParam);
            // A bound on what a flood of windows can cost: far more programs than anyone runs.
            constexpr size_t kMaxPrograms = 1000;
            if (!::IsWindowVisible(window) || ::GetWindow(window, GW_OWNER) != nullptr ||
                (::GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) != 0)
                return TRUE;
            Front front = ClassifyWindow(window, s.ownProcessId);
            if (front.kind != FrontKind::Program)
                return TRUE;
            for (const std::wstring& known : s.paths)
                if (SamePath(FileNamePart(known), FileNamePart(front.path)))
                    return TRUE;
            s.paths.push_back(std::move(front.path));
            return s.paths.size() < kMaxPrograms ? TRUE : FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return std::move(search.paths);
}

} // namespace automode
