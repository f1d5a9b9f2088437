#!/usr/bin/env bash
# scripts/run in a prefix of the user's own, where the user's program already runs: Panewarden
# reaches that program's window, and when it has ended the X11 driver's settings in that prefix
# are the user's still (each set here to a value that scripts/run never writes).
set -uo pipefail
TEST=user_prefix_untouched
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

caption="PwDesk user's sheet"
pw_start_xvfb >/dev/null 2>&1 || fail "no Xvfb"
pw_wine_env_for "$work/user-prefix"
pw_wine_create 2>/dev/null || fail "could not make the user's prefix"
for value in Managed Decorated; do
    timeout -k 5 60 "$PW_WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v "$value" /d Y /f >/dev/null 2>&1 ||
        fail "could not set $value in the user's prefix"
done
settings=$(x11_settings)
[[ $settings == *"Managed REG_SZ Y"* && $settings == *"Decorated REG_SZ Y"* ]] ||
    fail "the user's settings read back as [$settings]"

start_program "$caption"
program=$LAST_PID
start_run "$work/run.log" "DISPLAY=$DISPLAY" "WINEPREFIX=$WINEPREFIX"
run=$LAST_PID
wait_log "$work/run.log" 'panewarden\.exe runs on' 120 "$run" || fail "scripts/run did not bring Panewarden up"
desk find "$caption" || fail "Panewarden did not reach the user's program"
desk close || fail "Panewarden did not close"
wait_end "$run" 60 || fail "scripts/run did not end within 60 s of Panewarden closing"
((STATUS == 0)) || fail "scripts/run ended with exit value $STATUS"

ended "$program" && fail "the user's program ended with Panewarden"
[[ $(x11_settings) == "$settings" ]] ||
    fail "the X11 driver's settings in the user's prefix went from [$settings] to [$(x11_settings)]"
pass
