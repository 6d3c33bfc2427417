// A faulty engine: modes outside 0..3 from GetCurrentUsageMode, and a SetTavMode that
// changes nothing. The icon, tooltip, check mark and panel stay within what the program
// allows, and the program never asks the engine for a mode outside 0..3.
#include "component/FrameFixture.h"

#include "EngineSim.h"
#include "protocol/Protocol.h"
#include "res/resource.h"

namespace component {
namespace {

DWORD OutOfRangeSets() {
    DWORD value = 0, size = sizeof(value);
    ::RegGetValueW(HKEY_CURRENT_USER, kEngineSimKeyPath, kEngineSimOutOfRangeSets, RRF_RT_REG_DWORD,
                   nullptr, &value, &size);
    return value;
}

class EngineFaults : public FrameTest {};

TEST_F(EngineFaults, ModesOutsideTheRangeFromTheEngine) {
    for (DWORD faulty : {4u, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u}) {
        SCOPED_TRACE(testing::Message() << "engine mode 0x" << std::hex << faulty);
        TearDown();
        SetUp();
        SetEngineMode(faulty);
        CreateFrame();
        // At start the engine re-applies what it reports; the icon shows Normal.
        ASSERT_FALSE(s_calls.empty());
        EXPECT_EQ(s_calls[0].icon, ResourceIcon(IDI_MODE_NORMAL, SmallIconSizeAtTestDpi()));
        EXPECT_EQ(CheckedItems(), std::vector<int>{0});

        // A refresh shows the application icon and the title alone; the mark stays.
        s_calls.clear();
        Send(WM_APP_MODE_CHANGED);
        ASSERT_EQ(s_calls.size(), 1u);
        EXPECT_EQ(s_calls[0].icon, ResourceIcon(IDR_MAINFRAME, SmallIconSizeAtTestDpi()));
        EXPECT_STREQ(s_calls[0].data.szTip, L"Tavilo");
        EXPECT_EQ(CheckedItems(), std::vector<int>{0});

        // The next mode after an unknown one is Movie.
        SetEngineMode(faulty);
        Send(WM_APP_NEXT_MODE);
        EXPECT_EQ(EngineMode(), 1u);
        Pump();
        EXPECT_EQ(CheckedItems(), std::vector<int>{1});
        // Only start-up's re-apply hands the engine's own value back, as described.
        EXPECT_EQ(OutOfRangeSets(), 1u);
    }
}

TEST_F(EngineFaults, AnEngineThatIgnoresSetsKeepsShowingItsOwnMode) {
    SetEngineMode(3);
    CreateFrame();
    DWORD ignore = 1;
    ::RegSetKeyValueW(HKEY_CURRENT_USER, kEngineSimKeyPath, kEngineSimIgnoreSet, REG_DWORD, &ignore,
                      sizeof(ignore));
    Send(WM_APP_SET_MODE, kSetModeQuiet, 1);
    Pump(); // its own refresh
    EXPECT_EQ(EngineMode(), 3u);
    EXPECT_EQ(CheckedItems(), std::vector<int>{3});
    EXPECT_STREQ(s_calls.back().data.szTip, L"Tavilo - Music");
    // A menu command shows the chosen mode at once, as described, until the next refresh.
    Send(WM_COMMAND, ID_MODE_MOVIE);
    EXPECT_EQ(CheckedItems(), std::vector<int>{1});
    Send(WM_APP_MODE_CHANGED);
    EXPECT_EQ(CheckedItems(), std::vector<int>{3});
    EXPECT_FALSE(::IsWindowVisible(Panel()));
}

} // namespace
} // namespace component
