#!/usr/bin/env bash
# Runs one Windows program under Wine for ctest. ./dev test sets WINEPREFIX and DISPLAY;
# run outside it, this falls back to the project's test prefix and fails loudly when
# there is no X display, because windows cannot be created without one.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export WINEPREFIX="${WINEPREFIX:-$here/build/wine-test}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
if [ -z "${DISPLAY:-}" ]; then
  echo "wine-exec: no X display (DISPLAY is empty), and Wine cannot make a window without one:" \
       "run tests through ./dev test, which starts Xvfb (one test: ./dev test -R NAME)" >&2
  exit 2
fi
exec wine "$@"
