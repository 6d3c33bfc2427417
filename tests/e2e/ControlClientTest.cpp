// tavctl, the console client, against the real resident instance and without one.
#include "e2e/Harness.h"

#include "protocol/Protocol.h"

#include <functional>

namespace e2e {
namespace {

using Calls = std::vector<std::wstring>;

DWORD RunTavctl(const std::wstring& args) {
    Process run = Start(args, BinDir() + L"\\tavctl.exe");
    EXPECT_TRUE(run.WaitExit(10000)) << "tavctl " << testing::PrintToString(args);
    return run.ExitCode();
}

class ControlClient : public ResidentTest {};

TEST_F(ControlClient, WithoutAnInstanceEveryVerbFailsAndWrongUseIsAnError) {
    struct Case {
        const wchar_t* args;
        DWORD exitCode;
    };
    const Case cases[] = {
        {L"next", 1},    {L"set 2", 1},   {L"set 2 --quiet", 1}, {L"enable", 1},
        {L"disable", 1}, {L"refresh", 1}, {L"status", 1},        {L"", 2},
        {L"set", 2},     {L"set x", 2},   {L"set 2 --loud", 2},  {L"next 1", 2},
        {L"jump", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.args)));
        EXPECT_EQ(RunTavctl(c.args), c.exitCode);
    }
    EXPECT_EQ(FindFrame(), nullptr);
}

TEST_F(ControlClient, EachVerbReachesTheRunningInstance) {
    SetEngineMode(1);
    HWND frame = StartResident();
    ASSERT_NE(frame, nullptr);
    HWND panel = FindPanel(frame);
    ASSERT_NE(panel, nullptr);

    EXPECT_EQ(RunTavctl(L"status"), 0u);

    EXPECT_EQ(RunTavctl(L"set 3"), 0u);
    EXPECT_TRUE(WaitUntil([&] { return EngineMode() == 3 && ::IsWindowVisible(panel); }));

    // Quiet: the panel, still up from the set before, goes at once, not 4 s later. (The
    // marker then sets mode 2.)
    Calls quiet = CallsCausedBy(
        frame, [] { EXPECT_EQ(RunTavctl(L"set 0 --quiet"), 0u); }, 2);
    ASSERT_FALSE(quiet.empty());
    EXPECT_EQ(quiet.front(), L"SetTavMode(0)");
    EXPECT_FALSE(::IsWindowVisible(panel));

    EXPECT_EQ(RunTavctl(L"next"), 0u);
    EXPECT_TRUE(WaitUntil([] { return EngineMode() == 3; }));
    EXPECT_TRUE(WaitForTrayTooltip(L"Tavilo - Music"));

    EXPECT_EQ(CallsCausedBy(
                  frame, [] { EXPECT_EQ(RunTavctl(L"refresh"), 0u); }, 1),
              Calls{L"GetCurrentUsageMode"});

    EXPECT_EQ(RunTavctl(L"disable"), 0u);
    EXPECT_TRUE(WaitForNoProgramIcon());
    EXPECT_EQ(RunTavctl(L"enable"), 0u);
    EXPECT_TRUE(WaitForTrayTooltip(L"Tavilo - Movie"));
    EXPECT_TRUE(m_resident.Running());
}

} // namespace
} // namespace e2e
