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

    // Hooks `event` alone (never a range) for every process and thread, `flags` as given
    // (tests leave out WINEVENT_SKIPOWNPROCESS to raise events themselves). Whatever was
    // hooked before goes first. False, and nothing hooked, when Windows refused.
    bool Hook(DWORD event, Callback callback, DWORD flags = kFlags);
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

    // When an event came since the last take: the window in front now (null while none is),
    // and the work is taken. Nothing when no event came.
    std::optional<HWND> TakePending() noexcept;

private:
    void OnEvent(HWND window, LONG object, LONG child);

    std::function<void()> m_onWork;
    bool m_pending = false;
    WinEventHook m_foreground;
    WinEventHook m_restored;
};

} // namespace automode
