// Another process floods the resident instance with its private messages carrying random
// 64-bit parameters: it stays alive and answers, the engine only ever gets modes 0..3, and
// it ends holding what it held before.
#include "e2e/Harness.h"

#include "EngineSim.h"
#include "protocol/Protocol.h"
#include "support/ProcessResources.h"

#include <random>

namespace e2e {
namespace {

class MessageNoise : public ResidentTest {};

bool Answers(HWND frame) {
    DWORD_PTR result = 0;
    return ::SendMessageTimeoutW(frame, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 10000, &result) != 0;
}

// Posts, waiting while the frame's queue is full.
void Post(HWND frame, UINT message, WPARAM wParam, LPARAM lParam) {
    for (int attempt = 0; attempt < 2000; ++attempt) {
        if (::PostMessageW(frame, message, wParam, lParam))
            return;
        ::Sleep(2);
    }
    ADD_FAILURE() << "the frame's queue stayed full";
}

void Flood(HWND frame, std::mt19937_64& random, int count) {
    for (int i = 0; i < count; ++i) {
        UINT message = WM_APP + static_cast<UINT>(random() % 0x300);
        if (message == WM_APP_TRAY_NOTIFY)
            continue; // the icon's callback opens a menu that waits for the user
        Post(frame, message, static_cast<WPARAM>(random()), static_cast<LPARAM>(random()));
        if (i % 5000 == 4999) {
            ASSERT_TRUE(Answers(frame)) << "after " << i + 1 << " messages";
            // The stand-in engine's log grows up to its limit inside the program's process:
            // the test's instrument, kept short so it does not count as the program's memory.
            ClearEngineCalls();
        }
    }
}

TEST_F(MessageNoise, RoundsOfAHundredThousandRandomPrivateMessagesLeakNothing) {
    HWND frame = StartResident();
    ASSERT_NE(frame, nullptr);
    UniqueKernelHandle process(::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ |
                                                 PROCESS_DUP_HANDLE | SYNCHRONIZE,
                                             FALSE, m_resident.pid));
    ASSERT_TRUE(process);
    std::mt19937_64 random(0x7A5113);

    // A first round settles what the program keeps for good (the panel's first paint,
    // GDI+'s caches), then the measured round must leave nothing behind.
    Flood(frame, random, 30000);
    ASSERT_TRUE(Answers(frame));
    ::Sleep(5000); // the panel's timer hides it
    ASSERT_TRUE(Answers(frame));
    ProcessResources before = MeasureProcess(process.get(), m_resident.pid);

    Flood(frame, random, 100000);
    ASSERT_TRUE(Answers(frame));
    ::Sleep(5000);
    ASSERT_TRUE(Answers(frame));
    ProcessResources middle = MeasureProcess(process.get(), m_resident.pid);
    Flood(frame, random, 100000);
    ASSERT_TRUE(Answers(frame));
    ::Sleep(5000);
    ASSERT_TRUE(Answers(frame));
    ProcessResources after = MeasureProcess(process.get(), m_resident.pid);

    EXPECT_TRUE(m_resident.Running());
    EXPECT_LE(EngineMode(), 3u);
    DWORD outOfRange = 0, size = sizeof(outOfRange);
    ::RegGetValueW(HKEY_CURRENT_USER, kEngineSimKeyPath, kEngineSimOutOfRangeSets, RRF_RT_REG_DWORD,
                   nullptr, &outOfRange, &size);
    EXPECT_EQ(outOfRange, 0u) << "the engine was asked for a mode outside 0..3";

    EXPECT_GT(before.gdiObjects, 0u);
    EXPECT_TRUE(WithinPercent(before.gdiObjects, after.gdiObjects, 2))
        << before.gdiObjects << " -> " << after.gdiObjects;
    EXPECT_TRUE(WithinPercent(before.windows, after.windows, 2))
        << before.windows << " -> " << after.windows;
    EXPECT_TRUE(WithinPercent(before.handleHighWater, after.handleHighWater, 2))
        << before.handleHighWater << " -> " << after.handleHighWater;
    // The heap commits in steps: one step of its own may fall into either round. A leak
    // grows the private commit in both.
    EXPECT_TRUE(WithinPercent(before.privateBytes, middle.privateBytes, 2) ||
                WithinPercent(middle.privateBytes, after.privateBytes, 2))
        << before.privateBytes << " -> " << middle.privateBytes << " -> " << after.privateBytes;
}

} // namespace
} // namespace e2e
