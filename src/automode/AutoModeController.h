// The automatic mode as the frame runs it: the watch on the window in front and the machine
// that decides, driven from the frame's own window (one private message for "an event came",
// one timer for the settle step). The frame owns one of these and only wires it: it reports
// every mode chosen by hand, whether it is switched on, and carries out each change handed
// back, by the same path as any other set.
//
// While switched off or paused (AutoSwitch 0) nothing is hooked and no timer runs; while on,
// nothing runs between events: the hooks wake the frame, the frame looks once, and at most one
// timer waits for the settle time.
#pragma once

#include "automode/AutoModeMachine.h"
#include "automode/Rules.h"
#include "automode/WinEventHook.h"

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

namespace automode {

class AutoModeController {
public:
    // A change to carry out: `change.mode` is to be set (by SetTavMode, unless `change` is
    // Kind::None, when only the program the icon's tooltip names has changed; RuleProgram()
    // tells it). Called on the window's thread, from the calls below.
    using ApplyFn = std::function<void(const ModeChange& change)>;

    AutoModeController() = default;
    AutoModeController(const AutoModeController&) = delete;
    AutoModeController& operator=(const AutoModeController&) = delete;
    ~AutoModeController();

    // Begins on `window` (the frame's), whose handler passes `workMessage` to OnWork and the
    // timer `timerId` to OnTimer. `currentMode` is the engine's mode now: the user's own.
    // Reads AutoSwitch, and hooks when `switchedOn` and it is on.
    void Begin(HWND window, UINT workMessage, UINT_PTR timerId, int currentMode, bool switchedOn,
               ApplyFn apply);
    // The program was switched on or off. `engineMode` is the engine's mode now: a change made
    // while off (another program's) is the user's own.
    void SetSwitchedOn(bool on, int engineMode);
    // Reads AutoSwitch afresh (the Setting key changed, a policy refresh): paused or resumed
    // at once.
    void ReadSetting();
    // The setting as last read.
    const AutoSwitchSetting& Setting() const noexcept { return m_setting; }

    // The work message: the window in front is looked at, and the settle timer set.
    void OnWork();
    // The settle timer: the rules are read, and a change handed to the frame.
    void OnTimer();

    // Every mode the frame sets that is not a change handed out by this object.
    void OnModeSetByHand(int mode);
    // The engine's mode as the frame just read it (a write of Mode by another program): when
    // it is not the one this object last set, someone chose it by hand.
    void OnEngineModeSeen(int mode);

    // The displays changed (WM_DISPLAYCHANGE): what covers a monitor is judged afresh.
    void OnDisplayChange() noexcept { m_fronts.Clear(); }

    // The program ends: the user's own mode back if a rule's is set, nothing hooked after.
    void End();

    // Whether the hooks are in place (for tests).
    bool Hooked() const noexcept { return m_watch.Running(); }
    // The process whose window moves are watched, 0 while none is (for tests).
    DWORD LocationWatched() const noexcept { return m_watch.LocationProcess(); }
    // The mode the automatic mode knows the engine to have (the last it set or was told of).
    int CurrentMode() const noexcept;
    // The file name of the program whose rule holds, empty while none does. It and
    // CurrentMode() are kept for scripts in the user's volatile note (automode/RunningNote.h)
    // from Begin to End.
    const std::wstring& RuleProgram() const noexcept { return m_ruleProgram; }

private:
    bool ShouldRun() const noexcept;
    void Follow();
    void StartWatch();
    void StopWatch();
    void Schedule(std::optional<Tick> due);
    void KillSettleTimer();
    std::optional<Tick> Look(HWND window, Tick now);
    void FollowLocation();
    void Hand(const ModeChange& change);
    void NameRuleProgram(std::wstring program);
    void Publish();

    HWND m_window = nullptr;
    UINT m_workMessage = 0;
    UINT_PTR m_timerId = 0;
    ApplyFn m_apply;
    bool m_begun = false;
    bool m_ended = false;
    bool m_switchedOn = false;
    AutoSwitchSetting m_setting;
    std::optional<AutoModeMachine> m_machine;
    ForegroundWatch m_watch;
    DWORD m_frontWindowProcess = 0; // of the program last seen in front
    FrontCache m_fronts{::GetCurrentProcessId()};
    // When the settle timer set last fires, while it is set: a later step leaves it, to find
    // the step not due yet and set it again, so a storm sets it about once per settle time.
    std::optional<Tick> m_timerDue;
    RuleCache m_rules;
    std::wstring m_ruleProgram;
    // What the note last said.
    bool m_noted = false;
    int m_notedMode = 0;
    std::wstring m_notedProgram;
};

} // namespace automode
