#!/usr/bin/env bash
# Runs the tests that follow the display scale (the open menu's proportions in every look, the
# icons chosen for the notification area and the menu, the menu's font whatever the system's
# DPI, the settings window's layout and its texts in every language) at 150 % and 200 %: each
# in a Wine prefix of its own, copied from the project's template, whose system DPI
# (LogPixels) is set before its server starts, as Wine reads it once. Wine has a system DPI
# only, not one per monitor. $1 is the component test program and $2 the unit test program;
# the run at 96 is the ordinary test run's.
set -euo pipefail
build="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/build"
component="$1"
unit="$2"
component_filter='TrayMenu.TheOpenMenuIsInProportionAtThePrefixesScaleInEveryLook:TrayIcon.CreationAddsTheIconOfTheEngineModeAndLoadsACheckedMenu:TrayIcon.RefreshShowsTheEngineModeInIconTooltipAndCheckMark:EngineFaults.ModesOutsideTheRangeFromTheEngine:SettingsWindow.IsSizedFromItsPagesTemplateWithThePageInsideTheTabsAndTheButtonsBelow'
unit_filter='MenuFont.IsEightPointsOfTheStockFaceAtThePointersDpiWhateverTheSystemsDpi:Resources.SettingsWindowTextsFitTheirControlsInEveryLanguage:Resources.AutoModePageTextsFitTheirControlsInEveryLanguage'
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
[ -d "$build/wine-template/drive_c" ] || { echo "no template prefix: run ./dev test" >&2; exit 2; }
[ -n "${DISPLAY:-}" ] || { echo "no DISPLAY: run the tests through ./dev test" >&2; exit 2; }

status=0
run() { # PROGRAM FILTER DPI
    local program="$1" filter="$2" dpi="$3" expected log="$WINEPREFIX.log"
    expected=$(awk -F: '{ print NF }' <<<"$filter")
    TAVILO_TEST_DPI="$dpi" WINEPATH= wine "$program" --gtest_filter="$filter" >"$log" 2>&1 ||
        status=1
    cat "$log"
    # A filter that matches fewer tests than it names (one renamed, say) would pass on what
    # is left, or on nothing: every name must have run.
    if ! grep -Eq "^\[==========\] $expected tests? from .* ran" "$log"; then
        echo "== not all $expected tests of $(basename "$program")'s filter ran at $dpi dots per inch" >&2
        status=1
    fi
    rm -f "$log"
}
for dpi in 144 192; do
    export WINEPREFIX="$build/wine-dpi-$dpi"
    wineserver -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
    cp -a "$build/wine-template" "$WINEPREFIX"
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
    wine reg add 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts' \
        /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
    wineserver -w
    # A program that crashes ends at once instead of waiting in Wine's debugger.
    wine reg delete 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /f \
        >/dev/null 2>&1 || true
    wineserver -w
    echo "== $dpi dots per inch"
    run "$component" "$component_filter" "$dpi"
    run "$unit" "$unit_filter" "$dpi"
    wineserver -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
done
exit "$status"
