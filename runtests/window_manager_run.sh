#!/usr/bin/env bash
# scripts/run under a window manager (openbox), beside Wine programs of the user's whose framed
# windows make the X window tree some 20 KB: it says that Panewarden runs within 10 s of its
# window appearing, and never that no window appeared; a second start while that copy runs says
# that it woke the copy, not that a copy runs and ended.
set -uo pipefail
TEST=window_manager_run
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

command -v openbox >/dev/null || fail "no openbox (scripts/test installs it)"
pw_start_xvfb >/dev/null 2>&1 || fail "no Xvfb"
openbox --sm-disable >"$work/openbox.log" 2>&1 &
started+=("$!")
wait_until 20 eval '[[ $(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null) == *"window id"* ]]' ||
    fail "openbox did not take the display"

pw_wine_env_for "$work/prefix"
pw_wine_create 2>/dev/null || fail "could not make the user's prefix"
captions=("PwDesk user's notes" "PwDesk user's sheet" "PwDesk user's letter")
for caption in "${captions[@]}"; do start_program "$caption"; done
for caption in "${captions[@]}"; do
    wait_until 30 eval '[[ $(desk window "$caption") == shown ]]' || fail "the user's \"$caption\" did not show"
done
tree=$(xwininfo -root -tree 2>/dev/null)
((${#tree} >= 12000)) || fail "the window tree is only ${#tree} bytes, too small for the case"

# The test's own look at the display, the whole tree read each time.
window_up() {
    [[ $(xwininfo -root -tree 2>/dev/null) =~ \"PAnewarden\":\ \(\"panewarden\.exe\" ]] || return 1
    appeared=$EPOCHREALTIME
}
start_run "$work/first.log" "DISPLAY=$DISPLAY" "WINEPREFIX=$WINEPREFIX"
first=$LAST_PID
wait_until 120 window_up || fail "no window of Panewarden appeared"
wait_log "$work/first.log" 'panewarden\.exe runs on' 30 "$first" ||
    fail "scripts/run did not say within 30 s of the window appearing that Panewarden runs"
late=$(awk -v a="$appeared" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }')
echo "scripts/run said that Panewarden runs $late s after its window appeared"
awk -v late="$late" 'BEGIN { exit !(late <= 10) }' || fail "scripts/run said that Panewarden runs $late s after its window appeared"

start_run "$work/second.log" "DISPLAY=$DISPLAY" "WINEPREFIX=$WINEPREFIX"
second=$LAST_PID
wait_end "$second" 60 || { tail -n 15 "$work/second.log"; fail "the second scripts/run did not return within 60 s"; }
((STATUS == 0)) || { tail -n 15 "$work/second.log"; fail "the second scripts/run ended with exit value $STATUS"; }
grep -q 'woke the copy of Panewarden that runs on' "$work/second.log" ||
    { tail -n 15 "$work/second.log"; fail "the second scripts/run did not say that it woke the running copy"; }
grep -qE 'runs on .*close its window|ended with exit value' "$work/second.log" &&
    { tail -n 15 "$work/second.log"; fail "the second scripts/run spoke of a copy of its own"; }
[[ $(desk copies | wc -l) == 1 ]] || fail "after the second start the main windows are [$(desk copies)], not one"

desk close || fail "Panewarden did not close"
wait_end "$first" 30 || fail "scripts/run did not end within 30 s of Panewarden closing"
((STATUS == 0)) || fail "scripts/run ended with exit value $STATUS"
grep -q 'no window' "$work/first.log" && { cat "$work/first.log"; fail "scripts/run said that no window appeared"; }
pass
