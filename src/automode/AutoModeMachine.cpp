#include "automode/AutoModeMachine.h"

#include <algorithm>

namespace automode {

AutoModeMachine::AutoModeMachine(int currentMode, bool paused)
    : m_userMode(currentMode), m_currentMode(currentMode), m_paused(paused) {}

std::optional<Tick> AutoModeMachine::OnFront(const Front& front, Tick now) {
    if (m_ended || front.kind != FrontKind::Program)
        return std::nullopt;
    if (m_hasProgram && SamePath(front.path, m_program) && front.fullScreen == m_fullScreen) {
        // The same program again (another of its windows, or a storm of its own events): its
        // time in front runs on from its arrival.
        if (m_evaluated || m_paused)
            return std::nullopt;
        return m_since + kSettleTime;
    }
    if (!(m_hasProgram && SamePath(front.path, m_program))) {
        // Another program: the hand choice and the rule found were for the one before.
        m_chosenByHand = false;
        m_fullScreenRuleFound = false;
    }
    m_hasProgram = true;
    m_program = front.path;
    m_fullScreen = front.fullScreen;
    m_since = now;
    m_evaluated = false;
    if (m_paused)
        return std::nullopt;
    return now + kSettleTime;
}

AutoModeMachine::Step AutoModeMachine::OnSettleTime(Tick now, const RuleLookup& lookup) {
    Step step;
    if (m_ended || m_paused || !m_hasProgram)
        return step;
    const Tick due = m_since + kSettleTime;
    if (now < due) {
        step.wake = due;
        return step;
    }
    m_evaluated = true;
    if (m_chosenByHand) {
        m_ruleHolds = false; // the user's choice is in force
        return step;
    }
    const std::optional<Rule> rule = lookup ? lookup(m_program) : std::nullopt;
    m_fullScreenRuleFound = rule && rule->fullScreenOnly;
    if (!rule || (rule->fullScreenOnly && !m_fullScreen)) {
        step.change = LeaveRule();
        return step;
    }
    m_ruleHolds = true;
    if (rule->mode != m_currentMode) {
        m_currentMode = rule->mode;
        step.change = ModeChange{ModeChange::Kind::SetRuleMode, rule->mode, m_program};
    }
    return step;
}

void AutoModeMachine::OnModeSetByHand(int mode) {
    m_userMode = mode;
    m_currentMode = mode;
    m_ruleHolds = false;
    if (m_hasProgram)
        m_chosenByHand = true;
}

ModeChange AutoModeMachine::OnPause() {
    if (m_ended)
        return {};
    m_paused = true;
    // Looked up afresh when resumed.
    m_fullScreenRuleFound = false;
    return LeaveRule();
}

std::optional<Tick> AutoModeMachine::OnResume(Tick now) {
    if (m_ended || !m_paused)
        return std::nullopt;
    m_paused = false;
    if (!m_hasProgram)
        return std::nullopt;
    m_evaluated = false;
    return std::max(now, m_since + kSettleTime);
}

ModeChange AutoModeMachine::OnEnding() {
    if (m_ended)
        return {};
    ModeChange change = LeaveRule();
    m_ended = true;
    m_fullScreenRuleFound = false;
    return change;
}

ModeChange AutoModeMachine::LeaveRule() {
    if (!m_ruleHolds)
        return {};
    m_ruleHolds = false;
    if (m_currentMode == m_userMode)
        return {};
    m_currentMode = m_userMode;
    return ModeChange{ModeChange::Kind::SetUserModeBack, m_userMode, {}};
}

} // namespace automode
