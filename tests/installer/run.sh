#!/usr/bin/env bash
# Runs the package tests (the Windows program $1) in a Wine prefix of their own, copied fresh
# from the project's template: a machine on which the package was never installed. The
# stand-in engine goes into the system folder, where a driver package puts the real one.
# Each step's msiexec log stays in build/installer-logs.
set -euo pipefail
build="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/build"
export WINEPREFIX="$build/wine-installer"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
[ -d "$build/wine-template/drive_c" ] || { echo "no template prefix: run ./dev test" >&2; exit 2; }
[ -n "${DISPLAY:-}" ] || { echo "no DISPLAY: run the tests through ./dev test" >&2; exit 2; }

wineserver -k 2>/dev/null || true
rm -rf "$WINEPREFIX" "$build/installer-logs"
cp -a "$build/wine-template" "$WINEPREFIX"
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
cp "$build/bin/PirwenSdk.TAVDLL.dll" "$WINEPREFIX/drive_c/windows/system32/"
wine "$@"
