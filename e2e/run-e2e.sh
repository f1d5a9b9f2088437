#!/usr/bin/env bash
# Runs the e2e driver under Wine on a private Xvfb display and a private Wine prefix under the
# build tree, and stops both whatever happens. Extra arguments go to the driver (GoogleTest flags).
# Also saves a screenshot of the real main window as build/mingw/screenshot.png.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib.sh"

exe="$PW_EXE"
driver="$PW_MINGW_DIR/e2e/pw_e2e.exe"
for file in "$exe" "$driver" "$PW_MINGW_DIR/e2e/pw_e2e_helper.exe" "$PW_MINGW_DIR/e2e/pw_e2e_answers.dll"; do
    [[ -f $file ]] || { pw_log "missing $file: build the mingw and mingw-win32 presets first"; exit 2; }
done

# One run at a time per build tree: two runs would share the prefix's wineserver.
exec 9>"$PW_MINGW_DIR/.e2e.lock"
flock -w 600 9 || { pw_log "another e2e run holds $PW_MINGW_DIR/.e2e.lock"; exit 2; }

app_pid=""
cleanup() {
    [[ -n $app_pid ]] && kill "$app_pid" 2>/dev/null
    pw_stop_wine
    pw_stop_xvfb
}
trap cleanup EXIT
trap 'exit 130' INT TERM

pw_start_xvfb || exit 2
pw_wine_prefix || exit 2

# The screenshot comes from a copy of its own, closed again before the tests start theirs.
"$PW_WINE" "$exe" >/dev/null 2>&1 &
app_pid=$!
pw_screenshot PAnewarden 30 "$PW_MINGW_DIR/screenshot.png"
kill "$app_pid" 2>/dev/null
wait "$app_pid" 2>/dev/null
app_pid=""

# The driver stops a test that overruns its own limit and names it; this outer bound is for a
# driver that cannot even do that.
limit=${PW_E2E_LIMIT_S:-1200}
timeout -k 10 "$limit" "$PW_WINE" "$driver" "$@" "$(pw_winpath "$exe")"
status=$?
((status == 124)) && pw_log "the e2e driver ran past $limit s and was stopped"
exit "$status"
