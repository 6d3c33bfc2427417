// "Settings": one modal window for everything the user can set, a tab for each page, OK and
// Cancel. The pages are child dialogs over the tab control's display area, one shown at a
// time; the window is sized from the largest page's template, so no page's text is cut.
// OK asks every page (Validate), then has every page keep what it holds (Apply), then
// closes; a page that refuses is selected and the window stays open. Cancel and Esc close
// it with nothing written. Ctrl+Tab and Ctrl+Shift+Tab, Ctrl+PageDown and Ctrl+PageUp switch
// pages; Tab walks from the tabs into the page and on to OK and Cancel.
#pragma once

#include "framework/Handles.h"
#include "framework/Wnd.h"
#include "settings/SettingsPage.h"

#include <memory>
#include <vector>

class CSettingsWindow : public CDialogEx {
public:
    CSettingsWindow() noexcept;

    // Adds a page; its tab follows the tabs before it. Before DoModal only.
    void AddPage(std::unique_ptr<CSettingsPage> page);
    // The administrator's policy may have changed: every page shows it anew.
    void ShowPolicy();

    int PageCount() const noexcept { return static_cast<int>(m_pages.size()); }
    // The page whose tab is selected; -1 before the window opens.
    int SelectedPage() const noexcept { return m_selected; }
    // Selects a page's tab and shows that page. False for a page that does not exist.
    bool SelectPage(int index);
    // Moves `step` tabs on (-1 back), round from the last to the first.
    void StepPage(int step);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // Sizes the tab control round the largest page, the window round it and the buttons,
    // and places each page over the tabs' display area.
    void LayOut();

    std::vector<std::unique_ptr<CSettingsPage>> m_pages;
    int m_selected = -1;
    UniqueHook m_keyFilter;
};
