#!/usr/bin/env bash
# Shared by the tests of scripts/run (runtests/*.sh), which scripts/test runs. Source it after
# setting TEST to the test's name. A test acts on the desktop through pw_desk (desk.cpp), which
# also stands for a program of the user's; it has a work folder and a display of its own, bounds
# every wait, and ends only what it started, by pid. Its last line is "PASS <name>" or
# "FAIL <name>: <what did not happen>".
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib.sh"

DESK="$PW_MINGW_DIR/runtests/pw_desk.exe"
[[ -f $DESK && -f $PW_EXE ]] || { echo "FAIL $TEST: build the mingw and mingw-win32 presets first"; exit 1; }

work=$(mktemp -d)
started=()    # our own Wine programs and scripts/run, in the order started
run_xvfb=""   # the Xvfb of a scripts/run of ours, once its log names it
LAST_PID=""

# The logs of the test's own scripts/run first, so that a failure shows what they said.
fail() {
    local log
    for log in "$work"/*.log; do
        [[ -f $log ]] || continue
        echo "--- the end of $(basename "$log"):"
        tail -n 15 "$log"
    done
    echo "FAIL $TEST: $*"
    exit 1
}
pass() {
    echo "PASS $TEST"
    exit 0
}

# A pid that has ended, reaped or not.
ended() { [[ ! -e /proc/$1 ]] || [[ $(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null) == Z ]]; }

# wait_until SECONDS COMMAND...: whether COMMAND succeeds within SECONDS, tried every 0.1 s.
wait_until() {
    local bound=$1 i
    shift
    for ((i = 0; i < bound * 10; i++)); do
        "$@" && return 0
        sleep 0.1
    done
    "$@"
}

# The steps on the desktop, in the test's $WINEPREFIX and on its $DISPLAY. Each bounds its own
# waits; this bound is for a Wine that does not even start it. What they print comes with
# Windows' line ends.
desk() { timeout -k 5 90 "$PW_WINE" "$DESK" "$@" | tr -d '\r'; }

# start_program CAPTION: a program of the user's, with one window; sets LAST_PID.
start_program() {
    "$PW_WINE" "$DESK" program "$1" >"$work/program.log" 2>&1 &
    LAST_PID=$!
    started+=("$LAST_PID")
}

# start_run LOG NAME=VALUE...: scripts/run in the background with those in its environment (and
# -u NAME to take one out); sets LAST_PID.
start_run() {
    local log=$1
    shift
    env "$@" "$PW_ROOT/scripts/run" >"$log" 2>&1 &
    LAST_PID=$!
    started+=("$LAST_PID")
}

# start_run_terminal LOG NAME=VALUE...: start_run as a terminal starts a command: in a process
# group of its own, which the terminal's Ctrl-C reaches whole (ctrl_c), with SIGINT not ignored
# (a background command of a script starts with it ignored, and bash could not trap it then).
start_run_terminal() {
    local log=$1
    shift
    setsid env --default-signal=INT "$@" "$PW_ROOT/scripts/run" >"$log" 2>&1 &
    LAST_PID=$!
    started+=("$LAST_PID")
}

# ctrl_c PID: the terminal's Ctrl-C, to the process group of a start_run_terminal.
ctrl_c() { kill -INT -- "-$1"; }

# wait_log LOG PATTERN SECONDS PID: waits for a line of scripts/run's log, as long as it runs.
wait_log() {
    local log=$1 pattern=$2 bound=$3 pid=$4 i
    for ((i = 0; i < bound * 10; i++)); do
        grep -qE "$pattern" "$log" && return 0
        ended "$pid" && break
        sleep 0.1
    done
    grep -qE "$pattern" "$log" && return 0
    echo "--- the end of $(basename "$log"):"
    tail -n 15 "$log"
    return 1
}

# The display that scripts/run started for itself, from its log: sets DISPLAY and run_xvfb.
take_run_display() {
    local line
    line=$(grep -m1 -oE 'Xvfb on :[0-9]+ \(pid [0-9]+\)' "$1") || return 1
    export DISPLAY=${line#Xvfb on }
    DISPLAY=${DISPLAY%% *}
    run_xvfb=${line##*pid }
    run_xvfb=${run_xvfb%)}
}

# wait_end PID SECONDS: waits for a process of ours to end and sets STATUS to its exit value. Once
# reaped, its pid is no longer ours.
wait_end() {
    wait_until "$2" ended "$1" || return 1
    wait "$1" 2>/dev/null
    STATUS=$?
    local pid left=()
    for pid in "${started[@]}"; do [[ $pid == "$1" ]] || left+=("$pid"); done
    started=("${left[@]}")
}

# The X11 driver's two settings in $WINEPREFIX, one line each, as reg query prints them.
x11_settings() {
    timeout -k 5 60 "$PW_WINE" reg query 'HKCU\Software\Wine\X11 Driver' 2>/dev/null | tr -d '\r' |
        grep -E '^ +(Managed|Decorated) ' | sed -E 's/ +/ /g' | sort
}

cleanup() {
    local pid
    # Our programs, then scripts/run, which ends its copy of Panewarden and frees its display.
    for pid in "${started[@]}"; do kill "$pid" 2>/dev/null; done
    for pid in "${started[@]}"; do wait_end "$pid" 45 || echo "cleanup: pid $pid did not end"; done
    # The prefix is the test's own: its wineserver ends by itself once nothing runs there.
    if [[ -n ${WINEPREFIX:-} && $WINEPREFIX == "$work"/* ]] && pw_wineserver_pid >/dev/null; then
        timeout 30 "$PW_WINESERVER" -w
        pw_wineserver_pid >/dev/null && "$PW_WINESERVER" -k
    fi
    # scripts/run leaves its Xvfb to programs still there; a failed test's were ours.
    if [[ -n $run_xvfb ]] && ! ended "$run_xvfb"; then kill "$run_xvfb" 2>/dev/null; fi
    pw_stop_xvfb
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
