// When the automatic mode changes the mode: a plain state machine the caller drives with the
// time (no timers inside), so each sequence of events can be played in a test.
//
// The caller's part: on each look at the window in front, OnFront; when it returns a time, a
// timer for then (one timer, set again each time, so a storm of events leaves one step); when
// it fires, OnSettleTime with the rules; OnModeSetByHand for every mode change the machine's
// output did not cause (menu, panel, shortcut, another program); OnPause when automatic
// switching is paused or the program switched off, OnResume when back; OnEnding before the
// program ends. Each ModeChange returned is the caller's to carry out.
#pragma once

#include "automode/Foreground.h"
#include "automode/Rules.h"

#include <functional>
#include <optional>
#include <string>

namespace automode {

// Milliseconds, as GetTickCount64 counts them.
using Tick = unsigned long long;

// How long a program stays in front before its rule is applied or left. Switching between
// programs passes others in front: Alt+Tab with the classic switcher, Alt+Esc or a click
// along the taskbar's previews brings up each window passed over for a fraction of a second,
// and a program that starts may show a splash window first. A mode change is not instant and
// is seen and heard, so following every window that flashes by would flap the mode back and
// forth; a person's dwell on a passed-over window stays well under half a second, while half
// a second is still too short to begin working in the program arrived at.
inline constexpr Tick kSettleTime = 500;

struct ModeChange {
    enum class Kind {
        None,
        SetRuleMode,     // set `mode`, because of the rule of `program`
        SetUserModeBack, // set `mode`, the user's own mode, back
    };
    Kind kind = Kind::None;
    int mode = 0;
    std::wstring program;
    explicit operator bool() const noexcept { return kind != Kind::None; }
};

// The rule for a program by the full path of its image (RuleSet::Match of rules read afresh,
// or of rules held since the last change of the Apps keys). Called at most once per step.
using RuleLookup = std::function<std::optional<Rule>(const std::wstring& path)>;

class AutoModeMachine {
public:
    // `currentMode` is the mode the engine has now: the user's own until the user chooses
    // another.
    explicit AutoModeMachine(int currentMode, bool paused = false);

    // A look at the window in front, at `now`. A program that differs from the one before
    // (or whose window went in or out of full screen) starts its settle time; neutral and
    // unknown windows are passed over, as if they had not come. Returns when OnSettleTime is
    // due, or nothing when this event makes none due (one already due stays due).
    std::optional<Tick> OnFront(const Front& front, Tick now);

    struct Step {
        ModeChange change;
        std::optional<Tick> wake; // the step is not due yet: call again then
    };
    // The settle time may have passed: once the program in front has been there for
    // kSettleTime, its rule is looked up and its mode set, or the user's mode set back when it
    // has none (or a full-screen rule that does not hold). Can be called again at any time, for
    // instance when the rules changed: it gives a change only when the mode is to change.
    Step OnSettleTime(Tick now, const RuleLookup& lookup);

    // The user chose `mode` (0-3): it is the user's own from then on, and no rule of the
    // program in front undoes it while that program stays in front.
    void OnModeSetByHand(int mode);

    // Automatic switching paused, or the program switched off: the user's mode back when a
    // rule's mode is set. Programs coming to front are still followed, without effect.
    ModeChange OnPause();
    // Back on: returns when OnSettleTime is due for the program in front, if any.
    std::optional<Tick> OnResume(Tick now);
    // The program ends: the user's mode back when a rule's mode is set; nothing after.
    ModeChange OnEnding();

    // Whether the place of the window in front is to be watched: a full-screen rule was found
    // for the program in front at its last settle step, so its going into or out of full
    // screen, which raises no foreground event, changes what holds. Not while paused or
    // ended, nor once another program has come to the front.
    bool WantsLocationWatch() const noexcept {
        return m_fullScreenRuleFound && !m_paused && !m_ended;
    }

    int UserMode() const noexcept { return m_userMode; }
    int CurrentMode() const noexcept { return m_currentMode; }
    bool RuleHolds() const noexcept { return m_ruleHolds; }
    bool Paused() const noexcept { return m_paused; }

private:
    ModeChange LeaveRule();

    int m_userMode;
    int m_currentMode;
    bool m_paused;
    bool m_ended = false;
    bool m_ruleHolds = false; // the mode set is a rule's, not the user's

    // The last program that came to front, settled or not.
    bool m_hasProgram = false;
    std::wstring m_program;
    bool m_fullScreen = false;
    Tick m_since = 0;
    bool m_evaluated = false;           // its settle step ran since it came (or changed)
    bool m_chosenByHand = false;        // the user chose a mode while it was in front
    bool m_fullScreenRuleFound = false; // its rule, when last looked up, was a full-screen one
};

} // namespace automode
