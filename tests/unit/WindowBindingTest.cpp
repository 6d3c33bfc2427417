#include "framework/Wnd.h"

#include <gtest/gtest.h>

namespace {

constexpr wchar_t kClass[] = L"TavBindingTest";

// Creates its window as the framework's own classes do, with a window of another class (as an
// input method's may be) made on the thread first, inside the same creation.
class BoundWindow : public CWnd {
public:
    HWND Create(const wchar_t* firstClass) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = ::DefWindowProcW;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = kClass;
        ::RegisterClassW(&wc);
        return CreateBound(kClass, [&] {
            if (firstClass != nullptr)
                m_intruder = ::CreateWindowExW(0, firstClass, L"", WS_POPUP, 0, 0, 1, 1, nullptr,
                                               nullptr, nullptr, nullptr);
            return ::CreateWindowExW(0, kClass, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                     nullptr, nullptr);
        });
    }
    HWND m_intruder = nullptr;
};

TEST(WindowBinding, OnlyAWindowOfTheBindingClassIsBound) {
    const wchar_t* const intruders[] = {L"Static", L"IME", nullptr};
    for (const wchar_t* intruder : intruders) {
        SCOPED_TRACE(testing::Message() << (intruder ? intruder : L"(none)"));
        if (intruder != nullptr && wcscmp(intruder, L"IME") == 0) {
            WNDCLASSW ime{};
            ime.lpfnWndProc = ::DefWindowProcW;
            ime.hInstance = ::GetModuleHandleW(nullptr);
            ime.lpszClassName = L"IME";
            ::RegisterClassW(&ime); // may be the system's own already
        }
        BoundWindow window;
        HWND hwnd = window.Create(intruder);
        ASSERT_NE(hwnd, nullptr);
        EXPECT_EQ(window.m_hWnd, hwnd);
        EXPECT_EQ(CWnd::FromHandlePermanent(hwnd), &window);
        if (window.m_intruder != nullptr) {
            EXPECT_EQ(CWnd::FromHandlePermanent(window.m_intruder), nullptr);
            ::DestroyWindow(window.m_intruder);
        }
    }
}

} // namespace
