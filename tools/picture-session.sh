# The session the picture tools share, sourced by them: the project's prefix copied to
# build/PREFIX_NAME, a display of its own (Xvfb, 1440 x 900 enlarged by the scale), the
# prefix's system DPI set for SCALE (100, 150 or 200 %) before its server starts, and all of
# it ended when the tool exits (a tool's own clean-up goes in picture_cleanup, if it defines
# one).
#
#   source tools/picture-session.sh; picture_session PREFIX_NAME SCALE
#
# Sets ROOT and BUILD (when not set), HOME, the Wine variables and DISPLAY.

ROOT="${ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
BUILD="${BUILD:-$ROOT/build}"
XVFB_PID=""

picture_session_end() {
    wineserver -k 2>/dev/null || true
    if [ -n "$XVFB_PID" ]; then
        kill "$XVFB_PID" 2>/dev/null || true
        wait "$XVFB_PID" 2>/dev/null || true
    fi
    if declare -F picture_cleanup >/dev/null; then picture_cleanup; fi
}

picture_session() {
    local name="$1" scale="$2" n dpi
    [ -f "$BUILD/wine-template/.ready" ] || { echo "no project prefix yet: run ./dev run" >&2; exit 1; }
    export HOME="$BUILD/wine-home"
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml="
    export WINEPREFIX="$BUILD/$name"
    trap picture_session_end EXIT

    for n in $(seq 150 199); do
        [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
        Xvfb ":$n" -screen 0 "$((1440 * scale / 100))x$((900 * scale / 100))x24" -nolisten tcp \
            >/dev/null 2>&1 &
        XVFB_PID=$!
        export DISPLAY=":$n"
        break
    done
    [ -n "$XVFB_PID" ] || { echo "no free display" >&2; exit 1; }
    for _ in $(seq 1 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

    rm -rf "$WINEPREFIX"
    cp -a "$BUILD/wine-template" "$WINEPREFIX"
    dpi=$((96 * scale / 100))
    if [ "$dpi" -ne 96 ]; then
        # Wine reads the system DPI as its server starts: set before the server that stays.
        wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null
        wine reg add 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts' \
            /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null
        wineserver -w
    fi
    wineserver -p
}
