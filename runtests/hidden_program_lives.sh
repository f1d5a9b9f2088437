#!/usr/bin/env bash
# A program that Panewarden hid and lists lives on, still hidden, after Panewarden is closed: in a
# prefix that scripts/run made, on the Xvfb that scripts/run started. That Xvfb stays while the
# program has a window there, and scripts/run ends once the program has closed too.
set -uo pipefail
TEST=hidden_program_lives
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

caption="PwDesk user's notes"
pw_wine_env_for "$work/prefix"
start_run "$work/run.log" -u DISPLAY "WINEPREFIX=$WINEPREFIX"
run=$LAST_PID
wait_log "$work/run.log" 'panewarden\.exe runs on' 120 "$run" || fail "scripts/run did not bring Panewarden up"
take_run_display "$work/run.log" || fail "scripts/run named no Xvfb of its own"

start_program "$caption"
program=$LAST_PID
desk hide "$caption" || fail "Panewarden did not hide and list the program's window"
desk close || fail "Panewarden did not close"
wait_log "$work/run.log" 'panewarden\.exe ended with exit value 0' 30 "$run" ||
    fail "Panewarden did not end with exit value 0 once closed"

# Panewarden has ended; the program must not have ended with it, nor come back into view.
ended "$program" && fail "the program ended with Panewarden"
state=$(desk window "$caption") || fail "the program's display no longer answers"
[[ $state == hidden ]] || fail "the program's window is $state after Panewarden ended, not hidden"
ended "$run" && fail "scripts/run ended while the program still had a window on its display"

desk close-program "$caption" || fail "the program did not close"
wait_end "$program" 30 || fail "the program did not end once closed"
wait_end "$run" 60 || fail "scripts/run did not end within 60 s of the program closing"
((STATUS == 0)) || fail "scripts/run ended with exit value $STATUS"
ended "$run_xvfb" || fail "scripts/run left its Xvfb running with nothing on it"
pass
