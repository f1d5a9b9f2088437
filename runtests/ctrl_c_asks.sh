#!/usr/bin/env bash
# Ctrl-C in scripts/run's terminal closes Panewarden as its window's close button does. With a
# window listed it asks "Close PAnewarden?": No goes on, Yes ends it (and scripts/run reports the
# end); a Ctrl-C while the question is on the screen ends it at once. The listed window stays
# hidden either way.
set -uo pipefail
TEST=ctrl_c_asks
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# One scripts/run with a window listed, in the test's prefix, on the display of the first one.
run_with_listed() {
    local log=$1 caption=$2
    if [[ -z ${DISPLAY:-} ]]; then
        start_run_terminal "$log" -u DISPLAY "WINEPREFIX=$WINEPREFIX"
    else
        start_run_terminal "$log" "DISPLAY=$DISPLAY" "WINEPREFIX=$WINEPREFIX"
    fi
    run=$LAST_PID
    wait_log "$log" 'panewarden\.exe runs on' 120 "$run" || fail "scripts/run did not bring Panewarden up"
    [[ -n ${DISPLAY:-} ]] || take_run_display "$log" || fail "scripts/run named no Xvfb of its own"
    start_program "$caption"
    desk hide "$caption" || fail "Panewarden did not hide and list \"$caption\""
}

still_hidden() {
    [[ $(desk window "$1") == hidden ]] || fail "\"$1\" is $(desk window "$1") after $2, not hidden"
}

pw_wine_env_for "$work/prefix"
first="PwDesk user's notes"
run_with_listed "$work/first.log" "$first"

# Each question is answered once scripts/run has said that Panewarden asks, as its user reads it:
# asks N waits for its Nth such line.
asks() {
    wait_until 30 eval '(($(grep -c "Panewarden asks \"Close PAnewarden?\" in its window" "$work/first.log") >= '"$1"'))'
}
ctrl_c "$run"
asks 1 || fail "scripts/run did not say that Panewarden asks"
desk answer no || fail "Ctrl-C did not ask \"Close PAnewarden?\" (No)"
desk main >/dev/null || fail "Panewarden is not running after No"
ended "$run" && fail "scripts/run ended after No"
grep -q 'ended with exit value' "$work/first.log" && fail "scripts/run reported an end after No"

ctrl_c "$run"
asks 2 || fail "scripts/run did not say that Panewarden asks again"
desk answer yes || fail "a Ctrl-C after No did not ask again (Yes)"
wait_log "$work/first.log" 'panewarden\.exe ended with exit value 0' 30 "$run" ||
    fail "Panewarden did not end with exit value 0 after Yes"
still_hidden "$first" "Yes"

# That scripts/run waits for the hidden program's window on its Xvfb; a second one comes up there.
second="PwDesk user's sheet"
run_with_listed "$work/second.log" "$second"
ctrl_c "$run"
wait_log "$work/second.log" 'Close PAnewarden\?.* in its window' 30 "$run" || fail "scripts/run did not say that Panewarden asks"
ctrl_c "$run"
wait_end "$run" 30 || fail "a Ctrl-C while Panewarden asks did not end scripts/run within 30 s"
((STATUS == 130)) || fail "scripts/run ended with exit value $STATUS after Ctrl-C twice, not 130"
[[ -z $(desk copies) ]] || fail "Panewarden still runs after Ctrl-C twice: $(desk copies)"
still_hidden "$second" "Ctrl-C twice"
pass
