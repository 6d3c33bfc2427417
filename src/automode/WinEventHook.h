// Win-event hooks: the one move-only owner of an HWINEVENTHOOK, and the watch on the window in
// front built of two of them.
#pragma once

#include "framework/Handles.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>

namespace automode {

// One out-of-context hook on exactly one event, and the callback it runs. The raw callback
// Windows calls carries no context, so the owners' callbacks are found through one map from
// hook to callback inside this class. Out of context, Windows calls back on the thread that
// hooked, from its message loop: hook, unhook and receive on that thread. The callback must not
// destroy its own hook.
class WinEventHook {
public:
    using Callback = std::function<void(DWORD event, HWND window, LONG object, LONG child)>;
    // Other processes' events only: this program's own windows change nothing.
    static constexpr DWORD kFlags = WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS;

    WinEventHook() noexcept = default;
    WinEventHook(const WinEventHook&) = delete;
    WinEventHook& operator=(const WinEventHook&) = delete;
    WinEventHook(WinEventHook&& other) noexcept;
    WinEventHook& operator=(WinEventHook&& other) noexcept;
    ~WinEventHook();

    // Hooks `event` alone (never a range) for every thread of process `processId` (0: every
    // process), `flags` as given (tests leave out WINEVENT_SKIPOWNPROCESS to raise events
    // themselves). Whatever was hooked before goes first. False, and nothing hooked, when
    // Windows refused.
    bool Hook(DWORD event, Callback callback, DWORD flags = kFlags, DWORD processId = 0);
    void Unhook() noexcept;

    explicit operator bool() const noexcept { return static_cast<bool>(m_hook); }
    HWINEVENTHOOK Get() const noexcept { return m_hook.get(); }

private:
    static void CALLBACK Proc(HWINEVENTHOOK hook, DWORD event, HWND window, LONG object, LONG child,
                              DWORD thread, DWORD time) noexcept;

    // On the heap, so that the map's pointer stays good when the owner moves.
    std::unique_ptr<Callback> m_callback;
    UniqueWinEventHook m_hook;
};

// Marks that the window in front is to be looked at again, after either event that can bring
// a program to the front: EVENT_SYSTEM_FOREGROUND, and EVENT_SYSTEM_MINIMIZEEND (a Store
// program's frame gets its program's window back only when restored, after its foreground
// event). Each hook's callback only marks the work and, when none was waiting, calls `onWork`
// once (the caller posts itself a message): a storm of events costs a few instructions each and
// leaves one piece of work. The events are wake-ups and nothing more: any process can raise
// either, naming any window, so what is judged is the window really in front when the work is
// taken, never the window an event names.
//
// On request a third hook, EVENT_OBJECT_LOCATIONCHANGE of one process only: a program that
// goes into or out of full screen after it came to the front (a player's full-screen button)
// raises no foreground event, only changes of its window's place. That event comes with every
// move of every object (the caret, the pointer, a progress bar's part), so it is hooked only
// for the process of the window in front, only while a full-screen rule needs it, and only an
// event of the window in front itself marks work.
class ForegroundWatch {
public:
    ForegroundWatch() = default;
    ForegroundWatch(const ForegroundWatch&) = delete;
    ForegroundWatch& operator=(const ForegroundWatch&) = delete;

    // Hooks both events (`flags` as for WinEventHook::Hook). False, and nothing hooked, when
    // either was refused.
    bool Start(std::function<void()> onWork, DWORD flags = WinEventHook::kFlags);
    void Stop() noexcept;
    bool Running() const noexcept { return static_cast<bool>(m_foreground); }

    // Also hooks EVENT_OBJECT_LOCATIONCHANGE of process `processId` (not 0), in place of the
    // process hooked so before. False, and no such hook, when not running or refused.
    bool WatchLocation(DWORD processId);
    void StopLocation() noexcept;
    // The process whose location changes are hooked, 0 while none is.
    DWORD LocationProcess() const noexcept { return m_location ? m_locationProcess : 0; }

    // When an event came since the last take: the window in front now (null while none is),
    // and the work is taken. Nothing when no event came.
    std::optional<HWND> TakePending() noexcept;

private:
    void OnEvent(HWND window, LONG object, LONG child);
    void OnLocationEvent(HWND window, LONG object, LONG child);
    void MarkWork();

    std::function<void()> m_onWork;
    DWORD m_flags = WinEventHook::kFlags;
    bool m_pending = false;
    WinEventHook m_foreground;
    WinEventHook m_restored;
    WinEventHook m_location;
    DWORD m_locationProcess = 0;
};

} // namespace automode
