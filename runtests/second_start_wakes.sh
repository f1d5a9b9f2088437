#!/usr/bin/env bash
# A second scripts/run, while a copy of Panewarden runs in the same prefix on the same display,
# wakes that copy after "[V]" and returns: one copy afterwards, the first, shown again, and the
# X11 driver's settings under it as they were.
set -uo pipefail
TEST=second_start_wakes
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

pw_wine_env_for "$work/prefix"
start_run "$work/first.log" -u DISPLAY "WINEPREFIX=$WINEPREFIX"
first=$LAST_PID
wait_log "$work/first.log" 'panewarden\.exe runs on' 120 "$first" || fail "scripts/run did not bring Panewarden up"
take_run_display "$work/first.log" || fail "scripts/run named no Xvfb of its own"
copy=$(desk main) || fail "no main window of the first copy"
settings=$(x11_settings)
# scripts/run made this prefix, for its own Xvfb: its windows are unmanaged there.
[[ $settings == $' Decorated REG_SZ N\n Managed REG_SZ N' ]] ||
    fail "scripts/run's own prefix has the settings [$settings], not unmanaged windows"

desk vanish || fail "\"[V]\" did not hide the main window"
start_run "$work/second.log" "DISPLAY=$DISPLAY" "WINEPREFIX=$WINEPREFIX"
second=$LAST_PID
if ! wait_end "$second" 60; then
    tail -n 15 "$work/second.log"
    fail "the second scripts/run did not return within 60 s"
fi
((STATUS == 0)) || { tail -n 15 "$work/second.log"; fail "the second scripts/run ended with exit value $STATUS"; }

copies=$(desk copies)
[[ $copies == "$copy shown" ]] ||
    fail "after the second start the main windows are [${copies//$'\n'/; }], not the first copy's ($copy) shown"
ended "$first" && fail "the first scripts/run ended"
[[ $(x11_settings) == "$settings" ]] ||
    fail "the X11 driver's settings changed under the running copy: [$settings] became [$(x11_settings)]"

desk close || fail "Panewarden did not close"
wait_end "$first" 60 || fail "the first scripts/run did not end within 60 s of Panewarden closing"
((STATUS == 0)) || fail "the first scripts/run ended with exit value $STATUS"
pass
