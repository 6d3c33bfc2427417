#include "automode/WinEventHook.h"

#include <unordered_map>
#include <utility>

namespace automode {

namespace {

// The hooks of every owner, and the callback each runs. Guarded by a slim lock that is never
// held while a callback runs, so a callback may hook and unhook others.
class HookMap {
public:
    void Add(HWINEVENTHOOK hook, WinEventHook::Callback* callback) {
        AcquireSRWLockExclusive(&m_lock);
        m_callbacks[hook] = callback;
        ReleaseSRWLockExclusive(&m_lock);
    }
    void Remove(HWINEVENTHOOK hook) noexcept {
        AcquireSRWLockExclusive(&m_lock);
        m_callbacks.erase(hook);
        ReleaseSRWLockExclusive(&m_lock);
    }
    WinEventHook::Callback* Find(HWINEVENTHOOK hook) noexcept {
        AcquireSRWLockShared(&m_lock);
        auto found = m_callbacks.find(hook);
        WinEventHook::Callback* callback = found != m_callbacks.end() ? found->second : nullptr;
        ReleaseSRWLockShared(&m_lock);
        return callback;
    }

private:
    SRWLOCK m_lock = SRWLOCK_INIT;
    std::unordered_map<HWINEVENTHOOK, WinEventHook::Callback*> m_callbacks;
};

HookMap& Hooks() {
    static HookMap hooks;
    return hooks;
}

} // namespace

WinEventHook::WinEventHook(WinEventHook&& other) noexcept
    : m_callback(std::move(other.m_callback)), m_hook(std::move(other.m_hook)) {}

WinEventHook& WinEventHook::operator=(WinEventHook&& other) noexcept {
    if (this != &other) {
        Unhook();
        m_callback = std::move(other.m_callback);
        m_hook = std::move(other.m_hook);
    }
    return *this;
}

WinEventHook::~WinEventHook() {
    Unhook();
}

bool WinEventHook::Hook(DWORD event, Callback callback, DWORD flags, DWORD processId) {
    Unhook();
    auto owned = std::make_unique<Callback>(std::move(callback));
    // Out of context, no event is delivered before this thread next takes its messages, so the
    // map has the hook by the time its first event comes.
    UniqueWinEventHook hook(::SetWinEventHook(event, event, nullptr, Proc, processId, 0, flags));
    if (!hook)
        return false;
    Hooks().Add(hook.get(), owned.get());
    m_callback = std::move(owned);
    m_hook = std::move(hook);
    return true;
}

void WinEventHook::Unhook() noexcept {
    if (m_hook) {
        Hooks().Remove(m_hook.get());
        m_hook.reset();
    }
    m_callback.reset();
}

void CALLBACK WinEventHook::Proc(HWINEVENTHOOK hook, DWORD event, HWND window, LONG object,
                                 LONG child, DWORD, DWORD) noexcept {
    // An event already queued for a hook since removed finds nothing.
    if (Callback* callback = Hooks().Find(hook); callback != nullptr && *callback)
        (*callback)(event, window, object, child);
}

bool ForegroundWatch::Start(std::function<void()> onWork, DWORD flags) {
    Stop();
    m_onWork = std::move(onWork);
    m_flags = flags;
    auto record = [this](DWORD, HWND window, LONG object, LONG child) {
        OnEvent(window, object, child);
    };
    if (!m_foreground.Hook(EVENT_SYSTEM_FOREGROUND, record, flags) ||
        !m_restored.Hook(EVENT_SYSTEM_MINIMIZEEND, record, flags)) {
        Stop();
        return false;
    }
    return true;
}

void ForegroundWatch::Stop() noexcept {
    StopLocation();
    m_foreground.Unhook();
    m_restored.Unhook();
    m_pending = false;
    m_onWork = nullptr;
}

bool ForegroundWatch::WatchLocation(DWORD processId) {
    if (!Running() || processId == 0)
        return false;
    if (m_location && m_locationProcess == processId)
        return true;
    StopLocation();
    // Another process's events alone, by its id: WINEVENT_SKIPOWNPROCESS adds nothing there,
    // and Wine 8 takes it to skip the hooked process's own events (tried: nothing arrives).
    const DWORD flags = m_flags & ~DWORD{WINEVENT_SKIPOWNPROCESS};
    if (!m_location.Hook(
            EVENT_OBJECT_LOCATIONCHANGE,
            [this](DWORD, HWND window, LONG object, LONG child) {
                OnLocationEvent(window, object, child);
            },
            flags, processId))
        return false;
    m_locationProcess = processId;
    return true;
}

void ForegroundWatch::StopLocation() noexcept {
    m_location.Unhook();
    m_locationProcess = 0;
}

std::optional<HWND> ForegroundWatch::TakePending() noexcept {
    if (!std::exchange(m_pending, false))
        return std::nullopt;
    return ::GetForegroundWindow();
}

void ForegroundWatch::OnEvent(HWND window, LONG object, LONG child) {
    // The window itself, not a part of it.
    if (window == nullptr || object != OBJID_WINDOW || child != CHILDID_SELF)
        return;
    MarkWork();
}

void ForegroundWatch::OnLocationEvent(HWND window, LONG object, LONG child) {
    // Most of these events are of the caret, the pointer and the parts of windows: the
    // cheapest tests first. Then only the window in front itself (a top-level window by
    // definition): its process's other windows, moved or sized, change nothing.
    if (object != OBJID_WINDOW || child != CHILDID_SELF || window == nullptr || m_pending)
        return;
    if (window != ::GetForegroundWindow())
        return;
    MarkWork();
}

void ForegroundWatch::MarkWork() {
    if (!std::exchange(m_pending, true) && m_onWork)
        m_onWork();
}

} // namespace automode
