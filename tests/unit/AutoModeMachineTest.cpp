// When the automatic mode changes the mode: sequences of events played against the state
// machine, with the time given, and what it asks the caller to do after each.
#include "automode/AutoModeMachine.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using automode::AutoModeMachine;
using automode::Front;
using automode::FrontKind;
using automode::ModeChange;
using automode::Rule;
using automode::RuleSet;
using automode::Tick;

// game.exe: mode 2; movie.exe: mode 3 in full screen only; calm.exe: mode 0, the user's own
// at the start of every case. Nothing for any other program.
RuleSet TestRules() {
    RuleSet rules;
    // The braces fill mode, full screen only and by policy, in that order. Each name has no
    // folder, so it matches that file in whatever folder a test puts it.
    rules.Add(L"game.exe", Rule{2, false, false});
    rules.Add(L"movie.exe", Rule{3, true, false});
    rules.Add(L"calm.exe", Rule{0, false, false});
    return rules;
}

// Turns a change into short text so that the expected results can be written as plain strings.
// Only the file name of the program is kept: mode 2 asked for c:\apps\game.exe becomes "set 2 for
// game.exe". A change of kind None gives an empty string.
std::string Describe(const ModeChange& change) {
    switch (change.kind) {
    case ModeChange::Kind::SetRuleMode: {
        std::string program;
        // Narrowing each character with a cast keeps the text only for plain ASCII names, which is
        // what the tests here use. A name with other letters would come out garbled in the
        // comparison.
        for (wchar_t c : automode::FileNamePart(change.program))
            program += static_cast<char>(c);
        return "set " + std::to_string(change.mode) + " for " + program;
    }
    case ModeChange::Kind::SetUserModeBack:
        return "back to " + std::to_string(change.mode);
    case ModeChange::Kind::None:
        break;
    }
    return {};
}

// One step of a played sequence. Every event carries a time so that a case reads as a timeline,
// but PlayOn hands it only to the calls that take one: a hand choice, a pause and an end reach the
// machine without it.
struct Event {
    enum Kind { Program, FullScreen, Neutral, Unknown, Settle, Hand, Pause, Resume, End } kind;
    Tick at = 0;
    const wchar_t* program = nullptr; // Program, FullScreen: the file in c:\apps
    int mode = 0;                     // Hand
};
// These small builders carry the same names as the enumerators. The two do not clash because the
// enumerators are scoped inside Event and are written there as Event::Program and so on.
Event Program(Tick at, const wchar_t* name) {
    return {Event::Program, at, name};
}
Event FullScreen(Tick at, const wchar_t* name) {
    return {Event::FullScreen, at, name};
}
Event Neutral(Tick at) {
    return {Event::Neutral, at};
}
Event Unknown(Tick at) {
    return {Event::Unknown, at};
}
Event Settle(Tick at) {
    return {Event::Settle, at};
}
Event Hand(Tick at, int mode) {
    // The nullptr stands in the place of the program, which a hand choice does not have, so that
    // the mode lands in the last field.
    return {Event::Hand, at, nullptr, mode};
}
Event Pause(Tick at) {
    return {Event::Pause, at};
}
Event Resume(Tick at) {
    return {Event::Resume, at};
}
Event End(Tick at) {
    return {Event::End, at};
}

// Plays `events` on `machine`; returns each change it asked for, in order.
std::vector<std::string> PlayOn(AutoModeMachine& machine, const std::vector<Event>& events) {
    const RuleSet rules = TestRules();
    // The lookup holds the rules by reference, so the rule set must be declared before it and live
    // as long as the machine may call it. Both last until the end of this function.
    const automode::RuleLookup lookup = [&rules](const std::wstring& path) {
        return rules.Match(path);
    };
    std::vector<std::string> changes;
    // A change that asks for nothing is dropped here, so an expected list names only real
    // requests. An empty list therefore means that the caller was never asked to act.
    auto note = [&changes](const ModeChange& change) {
        if (change)
            changes.push_back(Describe(change));
    };
    for (const Event& e : events) {
        Front front;
        switch (e.kind) {
        case Event::Program:
        case Event::FullScreen:
            // The fields are kind, path and full screen. Program and FullScreen events differ only
            // in the last one, so the same file name can be played as a window and then as
            // covering its monitor.
            front = {FrontKind::Program, std::wstring(L"c:\\apps\\") + e.program,
                     e.kind == Event::FullScreen};
            // The due time that OnFront returns is not used here. The Settle events of a case play
            // the timer's part instead, which lets a case fire it one tick early, late, or after
            // the front has moved on.
            machine.OnFront(front, e.at);
            break;
        case Event::Neutral:
            machine.OnFront(Front{FrontKind::Neutral, {}, false}, e.at);
            break;
        case Event::Unknown:
            machine.OnFront(Front{FrontKind::Unknown, {}, false}, e.at);
            break;
        case Event::Settle:
            // Only the change is noted. The step's wake time is checked on its own in
            // SaysWhenItsSettleStepIsDue.
            note(machine.OnSettleTime(e.at, lookup).change);
            break;
        case Event::Hand:
            machine.OnModeSetByHand(e.mode);
            break;
        case Event::Pause:
            note(machine.OnPause());
            break;
        case Event::Resume:
            machine.OnResume(e.at);
            break;
        case Event::End:
            note(machine.OnEnding());
            break;
        }
    }
    return changes;
}

// Starts a fresh machine for each sequence, so no case inherits a rule or a user's mode from
// another. The start mode is the user's own mode until a Hand event replaces it, hence the "back
// to 0" in most expected lists.
std::vector<std::string> Play(const std::vector<Event>& events, int startMode = 0) {
    AutoModeMachine machine(startMode);
    return PlayOn(machine, events);
}

using Changes = std::vector<std::string>;

TEST(AutoModeMachine, FollowsTheProgramThatStaysInFrontAsTheRulesSay) {
    struct Case {
        const char* name;
        std::vector<Event> events;
        Changes changes;
    };
    // The settle time is 500 ticks, counted from when the program came to the front or changed its
    // full-screen state. With movie.exe windowed at 0 and full screen at 400, the step at 500 is
    // too early and the one at 900 sets mode 3. A hand choice of 1 while game.exe holds mode 2
    // becomes the user's mode at once, so leaving game.exe then asks for nothing; when its rule
    // has applied again, leaving gives "back to 1".
    const Case cases[] = {
        {"a ruled program that stays its settle time sets its mode",
         {Program(0, L"game.exe"), Settle(500)},
         {"set 2 for game.exe"}},
        {"not before its settle time", {Program(0, L"game.exe"), Settle(499)}, {}},
        {"leaving it for a program without a rule sets the user's mode back",
         {Program(0, L"game.exe"), Settle(500), Program(1000, L"browser.exe"), Settle(1500)},
         {"set 2 for game.exe", "back to 0"}},
        {"a ruled program only passed over changes nothing (Alt+Tab)",
         {Program(0, L"editor.exe"), Settle(500), Program(1000, L"game.exe"), Neutral(1100),
          Program(1200, L"browser.exe"), Settle(1700)},
         {}},
        {"passing over one program on the way to another ruled one sets only the last's",
         {Program(0, L"game.exe"), Program(100, L"editor.exe"), Neutral(150),
          FullScreen(200, L"movie.exe"), Settle(700)},
         {"set 3 for movie.exe"}},
        {"neutral and unknown windows change nothing either way",
         {Program(0, L"game.exe"), Settle(500), Neutral(1000), Settle(1500), Unknown(2000),
          Settle(2500), Program(3000, L"game.exe"), Settle(3500)},
         {"set 2 for game.exe"}},
        {"a neutral window does not hold up the program before it",
         {Program(0, L"game.exe"), Neutral(100), Settle(500)},
         {"set 2 for game.exe"}},
        {"a rule whose mode is the mode already set asks for nothing, nor does leaving it",
         {Program(0, L"calm.exe"), Settle(500), Program(1000, L"browser.exe"), Settle(1500)},
         {}},
        {"a full-screen rule holds only while its program covers its monitor",
         {Program(0, L"movie.exe"), Settle(500), FullScreen(1000, L"movie.exe"), Settle(1500),
          Program(2000, L"movie.exe"), Settle(2500)},
         {"set 3 for movie.exe", "back to 0"}},
        {"going into full screen starts the settle time again",
         {Program(0, L"movie.exe"), FullScreen(400, L"movie.exe"), Settle(500), Settle(900)},
         {"set 3 for movie.exe"}},
        {"one ruled program after another sets each one's mode, then the user's back",
         {Program(0, L"game.exe"), Settle(500), FullScreen(1000, L"movie.exe"), Settle(1500),
          Program(2000, L"browser.exe"), Settle(2500)},
         {"set 2 for game.exe", "set 3 for movie.exe", "back to 0"}},
        {"the user's mode is the last one chosen by hand",
         {Hand(0, 1), Program(0, L"game.exe"), Settle(500), Program(1000, L"browser.exe"),
          Settle(1500)},
         {"set 2 for game.exe", "back to 1"}},
        {"a mode chosen by hand while a rule holds is kept while its program stays in front",
         {Program(0, L"game.exe"), Settle(500), Hand(1000, 1), Neutral(1100),
          Program(1200, L"game.exe"), Settle(1700), Program(2000, L"browser.exe"), Settle(2500)},
         {"set 2 for game.exe"}},
        {"and the rule applies again when its program comes back",
         {Program(0, L"game.exe"), Settle(500), Hand(1000, 1), Program(2000, L"browser.exe"),
          Settle(2500), Program(3000, L"game.exe"), Settle(3500), Program(4000, L"browser.exe"),
          Settle(4500)},
         {"set 2 for game.exe", "set 2 for game.exe", "back to 1"}},
        {"a mode chosen by hand before the settle time is not undone",
         {Program(0, L"game.exe"), Hand(200, 3), Settle(500)},
         {}},
        {"pausing sets the user's mode back, and resuming applies the rule again",
         {Program(0, L"game.exe"), Settle(500), Pause(1000), Program(1100, L"browser.exe"),
          Program(1200, L"game.exe"), Settle(1700), Resume(2000), Settle(2000)},
         {"set 2 for game.exe", "back to 0", "set 2 for game.exe"}},
        {"pausing while no rule holds asks for nothing",
         {Program(0, L"browser.exe"), Settle(500), Pause(1000)},
         {}},
        {"ending sets the user's mode back, and nothing follows",
         {Program(0, L"game.exe"), Settle(500), End(1000), Program(1100, L"browser.exe"),
          Settle(1600), Resume(1700), Program(1800, L"game.exe"), Settle(2300), End(2400)},
         {"set 2 for game.exe", "back to 0"}},
        {"another window of the same program keeps its time in front",
         {Program(0, L"game.exe"), Program(300, L"GAME.EXE"), Settle(500)},
         {"set 2 for game.exe"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole list is compared, so a change too many, one missing or two in the wrong order
        // each fail the case.
        EXPECT_EQ(Play(c.events), c.changes);
    }
}

TEST(AutoModeMachine, SaysWhenItsSettleStepIsDue) {
    const RuleSet rules = TestRules();
    const automode::RuleLookup lookup = [&rules](const std::wstring& p) { return rules.Match(p); };
    AutoModeMachine machine(0);
    const Front game{FrontKind::Program, L"c:\\apps\\game.exe", false};
    // The program came to the front at 1000, so its step is due 500 ticks later. The caller is
    // expected to set its timer to the returned time.
    EXPECT_EQ(machine.OnFront(game, 1000), Tick{1500});
    // No time returned means nothing to set, not that the earlier step is cancelled: the next line
    // still finds 1500 for the program that was in front before.
    EXPECT_EQ(machine.OnFront(Front{}, 1100), std::nullopt) << "a neutral window asks for no step";
    EXPECT_EQ(machine.OnFront(game, 1200), Tick{1500}) << "the same program: the same time";
    // A timer that fires too soon must lose nothing. The step at 1400 changes no mode and hands
    // back 1500, so that the caller can set its timer again.
    const AutoModeMachine::Step early = machine.OnSettleTime(1400, lookup);
    EXPECT_FALSE(early.change);
    EXPECT_EQ(early.wake, Tick{1500});
    EXPECT_EQ(Describe(machine.OnSettleTime(1500, lookup).change), "set 2 for game.exe");
    EXPECT_EQ(machine.OnFront(game, 1600), std::nullopt) << "settled: no step again";
    // The pause also asks for the user's mode back, which is not checked here. It matters because
    // it ends the settled state, so that resuming has a step to ask for.
    machine.OnPause();
    // The program has stayed in front since 1000, and its time there goes on counting through the
    // pause. The step is therefore due at the moment of resuming, 5000, and not a further settle
    // time later at 5500.
    EXPECT_EQ(machine.OnResume(5000), Tick{5000}) << "settled long ago: due at once";
}

TEST(AutoModeMachine, RulesReadAgainWhileTheProgramStaysApplyAtTheNextStep) {
    AutoModeMachine machine(0);
    machine.OnFront(Front{FrontKind::Program, L"c:\\apps\\tool.exe", false}, 0);
    std::optional<Rule> rule;
    // The lookup returns whatever the variable holds at the time of the call. Assigning to it
    // between steps plays the part of rules edited while the same program stays in front.
    const automode::RuleLookup lookup = [&rule](const std::wstring&) { return rule; };
    // No rule yet, so the step asks for nothing. The program is settled all the same, and the
    // later steps take effect at once with no new OnFront and no further wait.
    EXPECT_FALSE(machine.OnSettleTime(500, lookup).change);
    rule = Rule{1, false, false};
    EXPECT_EQ(Describe(machine.OnSettleTime(600, lookup).change), "set 1 for tool.exe");
    EXPECT_FALSE(machine.OnSettleTime(700, lookup).change) << "the same rule again";
    rule = Rule{3, false, true};
    EXPECT_EQ(Describe(machine.OnSettleTime(800, lookup).change), "set 3 for tool.exe");
    // With the rule gone, its mode must not stay behind. The machine goes back to the user's mode,
    // still the 0 it was started with, and not to the mode 1 of the rule before.
    rule.reset();
    EXPECT_EQ(Describe(machine.OnSettleTime(900, lookup).change), "back to 0");
}

// Thousands of foreground events a second among three programs, with the caller's one timer
// set again at every due time the machine returns: nothing changes while they last, then one
// change for the program left in front, and the rules are looked up once.
TEST(AutoModeMachine, AStormOfEventsEndsInAtMostOneChangeAfterItSettles) {
    const RuleSet rules = TestRules();
    // The three endings cover a rule with another mode, no rule, and a rule whose mode is the
    // user's own. The last one asks for "set 0" here because movie.exe has left mode 3 set; from
    // mode 0 the same rule would ask for nothing.
    for (const wchar_t* last : {L"game.exe", L"browser.exe", L"calm.exe"}) {
        SCOPED_TRACE(testing::Message() << "left in front: " << std::wstring(last));
        int lookups = 0;
        const automode::RuleLookup lookup = [&](const std::wstring& p) {
            ++lookups;
            return rules.Match(p);
        };
        AutoModeMachine machine(0);
        // A rule's mode set before the storm, so that each ending asks for something else.
        machine.OnFront(Front{FrontKind::Program, L"c:\\apps\\movie.exe", true}, 0);
        ASSERT_EQ(Describe(machine.OnSettleTime(500, lookup).change), "set 3 for movie.exe");
        // The step that set up movie.exe has looked up a rule already. The count starts again here
        // so that it covers the storm alone.
        lookups = 0;
        std::optional<Tick> timer;
        std::vector<std::string> changes;
        // Plays the caller's timer. Each step is given the time it was due and not the time of the
        // event, and the wake time it returns is set in turn. The loop ends when the machine wants
        // no further step or the next one lies after now.
        auto fireTimerUpTo = [&](Tick now) {
            while (timer && *timer <= now) {
                const AutoModeMachine::Step step = machine.OnSettleTime(*timer, lookup);
                timer = step.wake;
                if (step.change)
                    changes.push_back(Describe(step.change));
            }
        };
        const wchar_t* programs[] = {L"game.exe", L"movie.exe", L"browser.exe", L"calm.exe"};
        const int count = 6000; // over two seconds, one event in every third of a millisecond
        for (int i = 0; i < count; ++i) {
            // The division is of whole numbers, so three events share each tick: events 0 to 2
            // fall on 1000 and the last, number 5999, on 2999. That keeps the whole storm in order
            // without fractions of a tick.
            const Tick now = 1000 + static_cast<Tick>(i) / 3;
            fireTimerUpTo(now);
            const std::wstring name = i == count - 1 ? last : programs[i % 4];
            // Every fifth event is a neutral window, to show that these do not disturb the count.
            // The last event is excepted because 5999 % 5 is 4 as well, and a neutral window there
            // would leave the wrong program in front.
            const Front front = i % 5 == 4 && i != count - 1
                                    ? Front{}
                                    : Front{FrontKind::Program, L"c:\\apps\\" + name, i % 2 == 0};
            // The timer is replaced only when a time comes back. Clearing it on a neutral window
            // would lose the step of the program before it.
            if (std::optional<Tick> due = machine.OnFront(front, now))
                timer = due;
        }
        EXPECT_TRUE(changes.empty()) << "a change while the storm lasted";
        EXPECT_EQ(lookups, 0);
        // This reaches 1000 + 2000 + 500 = 3500, just past 3499, when the step of the program that
        // came last at 2999 is due.
        fireTimerUpTo(1000 + count / 3 + automode::kSettleTime);
        const std::wstring lastName(last);
        const Changes expected = {lastName == L"game.exe"      ? "set 2 for game.exe"
                                  : lastName == L"browser.exe" ? "back to 0"
                                                               : "set 0 for calm.exe"};
        EXPECT_EQ(changes, expected);
        // Looking up a rule costs the caller work, so it must wait until a program has settled.
        // One lookup for 6000 events shows that the programs merely passed over were not looked
        // up.
        EXPECT_EQ(lookups, 1);
        EXPECT_FALSE(timer.has_value());
    }
}

// A program that goes into or out of full screen while in front raises no foreground event:
// the caller watches its window's place exactly while this says so.
TEST(AutoModeMachine, WantsTheLocationWatchOnlyWhileAFullScreenRuleMatchesTheProgramInFront) {
    struct Case {
        const char* name;
        std::vector<Event> events;
        bool wanted;
    };
    // The watch depends on a rule already found, so it begins with a settle step and not with the
    // program's arrival: at 499 it is not wanted, at 500 it is. Resuming at 1100 does not bring it
    // back by itself; the step at 1100 does, once the rule has been looked up again.
    const Case cases[] = {
        {"a full-screen rule's program settled windowed: it may go full screen",
         {Program(0, L"movie.exe"), Settle(500)},
         true},
        {"and settled in full screen: it may leave it",
         {FullScreen(0, L"movie.exe"), Settle(500)},
         true},
        {"not before its settle step", {Program(0, L"movie.exe"), Settle(499)}, false},
        {"not for a rule without full screen", {Program(0, L"game.exe"), Settle(500)}, false},
        {"not for a program without a rule", {Program(0, L"browser.exe"), Settle(500)}, false},
        {"another program in front ends it at once, before its own settle time",
         {Program(0, L"movie.exe"), Settle(500), Program(1000, L"browser.exe")},
         false},
        {"a neutral window in front is no other program",
         {Program(0, L"movie.exe"), Settle(500), Neutral(1000), Settle(1500)},
         true},
        {"going full screen and back keeps it",
         {Program(0, L"movie.exe"), Settle(500), FullScreen(1000, L"movie.exe"), Settle(1500),
          Program(2000, L"movie.exe"), Settle(2500)},
         true},
        {"a mode chosen by hand keeps it while the program stays",
         {Program(0, L"movie.exe"), Settle(500), Hand(1000, 1), FullScreen(1100, L"movie.exe"),
          Settle(1600)},
         true},
        {"paused, none", {Program(0, L"movie.exe"), Settle(500), Pause(1000)}, false},
        {"resumed, none until the rule is looked up again",
         {Program(0, L"movie.exe"), Settle(500), Pause(1000), Resume(1100)},
         false},
        {"and then again",
         {Program(0, L"movie.exe"), Settle(500), Pause(1000), Resume(1100), Settle(1100)},
         true},
        {"ended, none", {Program(0, L"movie.exe"), Settle(500), End(1000)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AutoModeMachine machine(0);
        // The changes asked for are left aside here. Only the state in which the events leave the
        // machine counts.
        PlayOn(machine, c.events);
        EXPECT_EQ(machine.WantsLocationWatch(), c.wanted);
    }
}

TEST(AutoModeMachine, TheLocationWatchGoesWhenTheFullScreenRuleGoes) {
    AutoModeMachine machine(0);
    machine.OnFront(Front{FrontKind::Program, L"c:\\apps\\player.exe", false}, 0);
    // The program is windowed while the rule asks for full screen, so the first step finds a rule
    // that matches but does not hold. The watch is wanted even so, since going full screen is what
    // would make it hold.
    std::optional<Rule> rule = Rule{1, true, false};
    const automode::RuleLookup lookup = [&rule](const std::wstring&) { return rule; };
    machine.OnSettleTime(500, lookup);
    EXPECT_TRUE(machine.WantsLocationWatch());
    rule = Rule{1, false, false};
    // Without the full-screen condition the same rule holds for the windowed program, so its mode
    // is set now, and its window's place no longer decides anything.
    EXPECT_EQ(Describe(machine.OnSettleTime(600, lookup).change), "set 1 for player.exe");
    EXPECT_FALSE(machine.WantsLocationWatch()) << "the rule no longer asks for full screen";
    rule = Rule{2, true, false};
    machine.OnSettleTime(700, lookup);
    EXPECT_TRUE(machine.WantsLocationWatch());
    rule.reset();
    machine.OnSettleTime(800, lookup);
    EXPECT_FALSE(machine.WantsLocationWatch()) << "the rule was removed";
}

} // namespace
