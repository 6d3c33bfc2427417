#include "automode/AutoModeController.h"

#include "automode/RunningNote.h"

#include <algorithm>
#include <utility>

namespace automode {

AutoModeController::~AutoModeController() {
    // Destroyed with the frame: the hooks go (events already queued find nothing), and no
    // change is made from a destructor.
    m_watch.Stop();
}

void AutoModeController::Begin(HWND window, UINT workMessage, UINT_PTR timerId, int currentMode,
                               bool switchedOn, ApplyFn apply) {
    m_window = window;
    m_workMessage = workMessage;
    m_timerId = timerId;
    m_apply = std::move(apply);
    m_switchedOn = switchedOn;
    // Paused until the hooks are in place: what was in front before is not known.
    m_machine.emplace(currentMode, true);
    m_begun = true;
    // A note of this process's id is an earlier instance's that crashed and whose id this
    // one has now: it goes. Any other is replaced by this instance's own just below.
    WriteRunningNote(std::nullopt, {});
    ReadSetting();
    Publish();
}

void AutoModeController::SetSwitchedOn(bool on, int engineMode) {
    if (!m_begun || m_ended)
        return;
    if (on && engineMode >= 0 && engineMode <= kHighestMode &&
        engineMode != m_machine->CurrentMode())
        m_machine->OnModeSetByHand(engineMode); // set meanwhile by another program
    m_switchedOn = on;
    Follow();
    Publish();
}

void AutoModeController::ReadSetting() {
    if (!m_begun || m_ended)
        return;
    m_setting = ReadAutoSwitch();
    Follow();
}

bool AutoModeController::ShouldRun() const noexcept {
    return m_begun && !m_ended && m_switchedOn && m_setting.on;
}

void AutoModeController::Follow() {
    if (ShouldRun() && !m_watch.Running())
        StartWatch();
    else if (!ShouldRun() && m_watch.Running())
        StopWatch();
}

void AutoModeController::StartWatch() {
    // The hook's callback runs on this thread, from its message loop; it only posts. Should the
    // post fail (a full queue), the mark is taken back so that the next event posts again.
    const bool hooked = m_watch.Start([this] {
        if (!::PostMessageW(m_window, m_workMessage, 0, 0))
            static_cast<void>(m_watch.TakePending());
    });
    if (!hooked)
        return;
    const Tick now = ::GetTickCount64();
    std::optional<Tick> resumed = m_machine->OnResume(now);
    // No event says what is in front now: it is looked at once, as an event would make it.
    std::optional<Tick> front = Look(::GetForegroundWindow(), now);
    if (resumed && front)
        Schedule(std::min(*resumed, *front));
    else
        Schedule(resumed ? resumed : front);
}

void AutoModeController::StopWatch() {
    m_watch.Stop();
    KillSettleTimer();
    m_fronts.Clear();
    const ModeChange change = m_machine->OnPause();
    Hand(change);
}

void AutoModeController::Schedule(std::optional<Tick> due) {
    if (!due)
        return;
    // One timer: a storm of events leaves one step. A timer already set for no later than
    // `due` stays: when it fires before the step is due, the step says when to come back.
    if (m_timerDue && *m_timerDue <= *due)
        return;
    const Tick now = ::GetTickCount64();
    const Tick wait =
        std::clamp<Tick>(*due > now ? *due - now : 0, USER_TIMER_MINIMUM, kSettleTime);
    if (::SetTimer(m_window, m_timerId, static_cast<UINT>(wait), nullptr) != 0)
        m_timerDue = now + wait;
    else
        m_timerDue.reset();
}

void AutoModeController::KillSettleTimer() {
    ::KillTimer(m_window, m_timerId);
    m_timerDue.reset();
}

void AutoModeController::OnWork() {
    if (!m_watch.Running())
        return; // posted by someone else, or before the hooks went
    const std::optional<HWND> front = m_watch.TakePending();
    if (!front)
        return;
    Schedule(Look(*front, ::GetTickCount64()));
    // Windows makes WM_TIMER only while no posted message waits: in a storm that never lets
    // the queue empty, the settle step would wait as long as the storm lasts. A step that is
    // due runs from here (it reads the time itself, so running it early changes nothing).
    if (m_timerDue && ::GetTickCount64() >= *m_timerDue)
        OnTimer();
}

std::optional<Tick> AutoModeController::Look(HWND window, Tick now) {
    const Front front = m_fronts.Look(window);
    if (front.kind == FrontKind::Program)
        m_frontWindowProcess = front.windowProcess;
    const std::optional<Tick> due = m_machine->OnFront(front, now);
    // Another program in front: the watch on the one before goes at once.
    FollowLocation();
    return due;
}

void AutoModeController::FollowLocation() {
    if (m_watch.Running() && m_machine->WantsLocationWatch() && m_frontWindowProcess != 0)
        static_cast<void>(m_watch.WatchLocation(m_frontWindowProcess));
    else
        m_watch.StopLocation();
}

void AutoModeController::OnTimer() {
    KillSettleTimer();
    if (!m_watch.Running())
        return;
    std::wstring lookedUp;
    // Looked at afresh at each step (read again when a key changed), so rules written
    // meanwhile apply at the next change.
    const AutoModeMachine::Step step =
        m_machine->OnSettleTime(::GetTickCount64(), [this, &lookedUp](const std::wstring& path) {
            lookedUp = path;
            return m_rules.Current().Match(path);
        });
    if (step.wake) {
        Schedule(step.wake);
        return;
    }
    FollowLocation();
    Hand(step.change);
    // A rule that holds names its program, also when its mode was already set.
    if (m_machine->RuleHolds() && !lookedUp.empty()) {
        std::wstring program(FileNamePart(lookedUp));
        if (program != m_ruleProgram) {
            NameRuleProgram(std::move(program));
            Publish();
            if (m_apply)
                m_apply(ModeChange{});
        }
    }
}

void AutoModeController::Hand(const ModeChange& change) {
    const bool named = !m_ruleProgram.empty();
    if (!m_machine->RuleHolds())
        NameRuleProgram({});
    if (change.kind == ModeChange::Kind::SetRuleMode)
        NameRuleProgram(std::wstring(FileNamePart(change.program)));
    Publish();
    if ((change || named != !m_ruleProgram.empty()) && m_apply)
        m_apply(change);
}

void AutoModeController::OnModeSetByHand(int mode) {
    if (!m_begun || m_ended)
        return;
    m_machine->OnModeSetByHand(mode);
    NameRuleProgram({});
    Publish();
}

void AutoModeController::OnEngineModeSeen(int mode) {
    if (!m_begun || m_ended || mode < 0 || mode > kHighestMode)
        return;
    if (mode != m_machine->CurrentMode())
        OnModeSetByHand(mode);
}

void AutoModeController::NameRuleProgram(std::wstring program) {
    m_ruleProgram = std::move(program);
}

void AutoModeController::Publish() {
    if (m_noted && m_notedMode == CurrentMode() && m_notedProgram == m_ruleProgram)
        return;
    // For scripts only: a note that cannot be written changes nothing here, and is tried
    // again at the next change.
    m_noted = WriteRunningNote(CurrentMode(), m_ruleProgram);
    m_notedMode = CurrentMode();
    m_notedProgram = m_ruleProgram;
}

int AutoModeController::CurrentMode() const noexcept {
    return m_machine ? m_machine->CurrentMode() : 0;
}

void AutoModeController::End() {
    if (!m_begun || m_ended)
        return;
    m_watch.Stop();
    KillSettleTimer();
    const ModeChange change = m_machine->OnEnding();
    m_ended = true;
    NameRuleProgram({});
    WriteRunningNote(std::nullopt, {});
    if (change && m_apply)
        m_apply(change);
}

} // namespace automode
