// The windows in front remembered between looks: against a made-up desktop whose windows can
// change owner, child and place between looks, what each look gives and how many full looks it
// took.
#include "automode/Foreground.h"

#include <map>
#include <string>

#include <gtest/gtest.h>

namespace {

using automode::Front;
using automode::FrontCache;
using automode::FrontKind;
using automode::FrontProbes;
using automode::WindowOwner;

struct FakeWindow {
    DWORD processId = 0;
    DWORD threadId = 0;
    Front front; // what a full look finds
    bool fullScreen = false;
    RECT at = {100, 100, 400, 300}; // the window and its client area alike
    int fullScreenJudged = 0;
};

// The made-up desktop, by handle, and the full looks taken.
std::map<HWND, FakeWindow> g_windows;
int g_fullLooks = 0;

HWND Handle(int n) {
    return reinterpret_cast<HWND>(static_cast<INT_PTR>(0x1000 + 4 * n));
}

Front ProgramFront(const wchar_t* path) {
    Front front;
    front.kind = FrontKind::Program;
    front.path = path;
    return front;
}

FrontProbes FakeProbes() {
    FrontProbes probes;
    probes.owner = [](HWND window) {
        const auto it = g_windows.find(window);
        return it == g_windows.end()
                   ? WindowOwner{}
                   : WindowOwner{window, it->second.processId, it->second.threadId};
    };
    probes.classify = [](HWND window, DWORD) {
        ++g_fullLooks;
        const auto it = g_windows.find(window);
        if (it == g_windows.end()) {
            Front gone;
            gone.kind = FrontKind::Unknown;
            return gone;
        }
        Front front = it->second.front;
        front.fullScreen = it->second.fullScreen;
        return front;
    };
    probes.place = [](HWND window, automode::WindowPlace& place) {
        const auto it = g_windows.find(window);
        if (it == g_windows.end())
            return false;
        place.window = place.client = it->second.at;
        return true;
    };
    probes.fullScreen = [](HWND window) {
        const auto it = g_windows.find(window);
        if (it == g_windows.end())
            return false;
        ++it->second.fullScreenJudged;
        return it->second.fullScreen;
    };
    return probes;
}

class AutoModeFrontCache : public ::testing::Test {
protected:
    void SetUp() override {
        g_windows.clear();
        g_fullLooks = 0;
        g_windows[Handle(1)] = {100, 101, ProgramFront(L"C:\\p\\player.exe")};
        g_windows[Handle(2)] = {200, 201, ProgramFront(L"C:\\n\\notes.exe")};
    }
    void TearDown() override { g_windows.clear(); }

    static std::string Describe(const Front& front) {
        const char* kinds[] = {"neutral", "unknown", "program"};
        std::string text = kinds[static_cast<int>(front.kind)];
        if (front.kind == FrontKind::Program) {
            text += " ";
            for (wchar_t c : front.path)
                text += static_cast<char>(c);
            text += front.fullScreen ? " full screen" : "";
        }
        return text;
    }

    FrontCache cache{0, FakeProbes()};
};

TEST_F(AutoModeFrontCache, AStormBetweenTwoProgramsTakesOneFullLookEachAndFullScreenFollowsMoves) {
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(Describe(cache.Look(Handle(1))), "program C:\\p\\player.exe");
        EXPECT_EQ(Describe(cache.Look(Handle(2))), "program C:\\n\\notes.exe");
    }
    EXPECT_EQ(g_fullLooks, 2);
    EXPECT_EQ(g_windows[Handle(1)].fullScreenJudged, 0) << "judged again without a move";
    // Its window grows to cover its monitor behind the same handle: seen at the next look,
    // and back again.
    g_windows[Handle(1)].fullScreen = true;
    g_windows[Handle(1)].at = RECT{0, 0, 1920, 1080};
    EXPECT_EQ(Describe(cache.Look(Handle(1))), "program C:\\p\\player.exe full screen");
    g_windows[Handle(1)].fullScreen = false;
    g_windows[Handle(1)].at = RECT{0, 0, 1920, 1040};
    EXPECT_EQ(Describe(cache.Look(Handle(1))), "program C:\\p\\player.exe");
    // The displays change under a window that stays: judged afresh once told (Clear).
    g_windows[Handle(2)].fullScreen = true;
    cache.Clear();
    EXPECT_EQ(Describe(cache.Look(Handle(2))), "program C:\\n\\notes.exe full screen");
}

TEST_F(AutoModeFrontCache, AHandleOrProcessTakenOverIsJudgedAfresh) {
    struct Case {
        const char* what;
        DWORD processId, threadId;
    };
    const Case cases[] = {
        {"the handle now another process's window", 300, 301},
        {"the process id reused, with another thread", 100, 102},
        {"another thread id only", 100, 999},
    };
    for (const Case& c : cases) {
        SetUp();
        cache.Clear();
        EXPECT_EQ(Describe(cache.Look(Handle(1))), "program C:\\p\\player.exe");
        g_windows[Handle(1)] = {c.processId, c.threadId, ProgramFront(L"C:\\x\\intruder.exe")};
        EXPECT_EQ(Describe(cache.Look(Handle(1))), "program C:\\x\\intruder.exe") << c.what;
        EXPECT_EQ(g_fullLooks, 2) << c.what;
    }
}

TEST_F(AutoModeFrontCache, AStoreFrameAnUnknownWindowAndAGoneOneAreLookedAtInFullEachTime) {
    Front frame = ProgramFront(L"C:\\apps\\photos.exe");
    frame.storeFrame = true;
    g_windows[Handle(3)] = {300, 301, frame};
    EXPECT_EQ(Describe(cache.Look(Handle(3))), "program C:\\apps\\photos.exe");
    // The frame's child is another program's now, the frame the same.
    g_windows[Handle(3)].front.path = L"C:\\apps\\calculator.exe";
    EXPECT_EQ(Describe(cache.Look(Handle(3))), "program C:\\apps\\calculator.exe");
    g_windows[Handle(3)].front = Front{};
    g_windows[Handle(3)].front.kind = FrontKind::Unknown;
    g_windows[Handle(3)].front.storeFrame = true;
    EXPECT_EQ(Describe(cache.Look(Handle(3))), "unknown") << "the frame without its program";

    // A process that could not be read is asked again: it may be readable now.
    g_windows[Handle(4)] = {400, 401, Front{}};
    g_windows[Handle(4)].front.kind = FrontKind::Unknown;
    EXPECT_EQ(Describe(cache.Look(Handle(4))), "unknown");
    g_windows[Handle(4)].front = ProgramFront(L"C:\\p\\elevated.exe");
    EXPECT_EQ(Describe(cache.Look(Handle(4))), "program C:\\p\\elevated.exe");

    // A window remembered and then gone is no longer its program.
    EXPECT_EQ(Describe(cache.Look(Handle(1))), "program C:\\p\\player.exe");
    g_windows.erase(Handle(1));
    EXPECT_EQ(Describe(cache.Look(Handle(1))), "unknown");
    EXPECT_EQ(g_fullLooks, 7);
}

} // namespace
