#!/usr/bin/env bash
# Shared by scripts/run, scripts/test and e2e/run-e2e.sh: the install step, Xvfb, the private
# Wine prefix and the screenshot. Source it; it defines functions and a few variables only.

PW_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# The posix-flavour tree: the e2e driver, its helper, the benchmarks and their Wine prefixes.
PW_MINGW_DIR="${PW_MINGW_DIR:-$PW_ROOT/build/mingw}"
# The win32-flavour tree, which builds the exe that ships: the one that scripts/run starts, that
# the release zip holds and that the e2e suite and the benchmarks run against.
PW_EXE_DIR="${PW_EXE_DIR:-$PW_ROOT/build/mingw-win32}"
PW_EXE="$PW_EXE_DIR/panewarden.exe"
# scripts/run's helper that asks the exe to close (tools/close.cpp), built beside it.
PW_CLOSE="$PW_EXE_DIR/tools/pw_close.exe"
PW_WINE=/usr/lib/wine/wine64
PW_WINESERVER=/usr/lib/wine/wineserver
# The font that Wine draws the title bar's buttons with (see pw_wine_fonts).
PW_MARLETT=/usr/share/wine/fonts/marlett.ttf

pw_log() { printf '[%s] %s\n' "$(basename "$0")" "$*" >&2; }

# Installs the Debian packages whose commands or files are missing, and nothing when all are there.
# Arguments add "command-or-path:package" pairs that only the caller needs.
pw_install_missing() {
    local -a need=()
    local pair probe package
    for pair in \
        "cmake:cmake" "make:make" "g++:g++" \
        "x86_64-w64-mingw32-g++-posix:g++-mingw-w64-x86-64-posix" \
        "x86_64-w64-mingw32-g++-win32:g++-mingw-w64-x86-64-win32" \
        "/usr/src/googletest/CMakeLists.txt:googletest" \
        "$PW_WINE:wine64" "$PW_MARLETT:fonts-wine" "Xvfb:xvfb" "import:imagemagick" "xwininfo:x11-utils" \
        "flock:util-linux" "pgrep:procps" \
        "$@"
    do
        probe=${pair%%:*} package=${pair#*:}
        if [[ $probe == /* ]]; then [[ -e $probe ]] && continue
        else command -v "$probe" >/dev/null 2>&1 && continue; fi
        need+=("$package")
    done
    ((${#need[@]} == 0)) && return 0
    local sudo=""
    ((EUID == 0)) || sudo=sudo
    pw_log "installing: ${need[*]}"
    $sudo apt-get update -qq
    # With the recommended packages: Wine's X11 driver loads several of them (XRender, XRandR,
    # XInput, fonts) when it finds them, and the e2e suite is proven on a Wine that has them.
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${need[@]}"
}

# The shipped exe, and scripts/run's helper beside it. Two builds of the one tree at once would
# spoil each other (a second scripts/run starts while the first one runs), so they take turns.
pw_build_exe() {
    mkdir -p "$PW_ROOT/build"
    (
        flock -w 600 6 || { pw_log "another build of $PW_EXE_DIR holds the lock"; exit 1; }
        cmake --preset mingw-win32 -S "$PW_ROOT" >/dev/null &&
            cmake --build --preset mingw-win32 -j "$(nproc)" --target panewarden pw_close
    ) 6>"$PW_ROOT/build/.exe-build.lock"
}

# Everything that runs under Wine: the posix tree whole (driver, helper, benchmarks, the tools of
# the scripts' own tests) and the shipped exe.
pw_build_mingw() {
    cmake --preset mingw -S "$PW_ROOT" >/dev/null &&
        cmake --build --preset mingw -j "$(nproc)" &&
        pw_build_exe
}

# Starts Xvfb on a display number it picks itself (-displayfd), so parallel runs never collide.
# Sets PW_XVFB_PID and DISPLAY. In a session of its own, so that a Ctrl-C in the terminal reaches
# only the script, which decides whether other programs still need the display.
pw_start_xvfb() {
    local fdfile
    fdfile=$(mktemp)
    setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 &
    PW_XVFB_PID=$!
    local i
    for ((i = 0; i < 100; i++)); do
        [[ -s $fdfile ]] && break
        kill -0 "$PW_XVFB_PID" 2>/dev/null || break
        sleep 0.1
    done
    if [[ ! -s $fdfile ]]; then
        rm -f "$fdfile"
        pw_log "Xvfb did not start"
        return 1
    fi
    export DISPLAY=":$(head -n1 "$fdfile")"
    rm -f "$fdfile"
    pw_log "Xvfb on $DISPLAY (pid $PW_XVFB_PID)"
}

pw_stop_xvfb() {
    if [[ -n ${PW_XVFB_PID:-} ]]; then
        kill "$PW_XVFB_PID" 2>/dev/null && wait "$PW_XVFB_PID" 2>/dev/null
        PW_XVFB_PID=""
    fi
}

# A private prefix under the build tree ($1, default "wineprefix": the e2e run's), made once
# (wineboot -i) and kept between runs. PW_WINEDEBUG, when set, replaces the silence with Wine's
# own trace channels (say +win,+event) for the length of a run, to see what Wine did where a run
# and the model disagree.
pw_wine_env() {
    pw_wine_env_for "$PW_MINGW_DIR/${1:-wineprefix}"
}

# The same for any prefix, a user's own included.
pw_wine_env_for() {
    export WINEPREFIX=$1
    export WINEDEBUG=${PW_WINEDEBUG:--all}
    export WINEDLLOVERRIDES="mscoree,mshtml="
    export WINEARCH=win64
}

# The pid of the wineserver that serves the prefix $1 (default $WINEPREFIX), printed; fails when
# none runs. A wineserver works in a folder named after the prefix's device and inode
# ("server-<dev>-<inode>", both in hex), wherever that folder is, so its working folder names it.
pw_wineserver_pid() {
    local prefix=${1:-${WINEPREFIX:-}} dev ino name pid
    [[ -n $prefix && -d $prefix ]] || return 1
    dev=$(stat -L -c %D "$prefix") && ino=$(stat -L -c %i "$prefix") || return 1
    name=$(printf 'server-%x-%x' "0x$dev" "$ino")
    for pid in $(pgrep -x 'wineserver(64)?'); do
        if [[ $(readlink "/proc/$pid/cwd" 2>/dev/null) == */"$name" ]]; then
            echo "$pid"
            return 0
        fi
    done
    return 1
}

# Makes the prefix $WINEPREFIX with wineboot -i, then waits until the wineserver that this started
# has ended by itself, so that what comes next starts a fresh one. Nothing else can run in a
# prefix that did not exist a moment ago.
pw_wine_create() {
    pw_log "creating the Wine prefix $WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    timeout -k 10 180 "$PW_WINE" wineboot -i >/dev/null 2>&1
    timeout 30 "$PW_WINESERVER" -w >/dev/null 2>&1
    [[ -f $WINEPREFIX/system.reg ]] || { pw_log "wineboot made no prefix in $WINEPREFIX"; return 1; }
}

# Wine draws the title bar's buttons (minimize, maximize, close) and the scroll bars' arrows as
# glyphs of the Marlett font; without it they come out as the letters "0 1 r". Debian's fonts-wine
# has it, in /usr/share/wine/fonts, but Debian's Wine 8 never opens that folder (it asks for its
# data folder's ../fonts), nor does fontconfig list it. Every Wine reads the prefix's own Fonts
# folder, so a link there from each prefix of ours does it; a user's prefix is left alone.
pw_wine_fonts() {
    local fonts="$WINEPREFIX/drive_c/windows/Fonts"
    [[ -e $fonts/marlett.ttf ]] && return 0
    mkdir -p "$fonts" && ln -sf "$PW_MARLETT" "$fonts/marlett.ttf"
}

# pw_wine_prefix [name]: a private prefix under the build tree, made if need be; when new, its
# windows are set unmanaged (see pw_wine_windows): the e2e run's, the usage picture's and the
# benchmarks', which only ever run on an Xvfb of their own. PW_WINE_OURS says whether no
# wineserver ran there when the script began, which is when pw_stop_wine may stop it.
pw_wine_prefix() {
    pw_wine_env "${1:-}"
    PW_WINE_OURS=1
    pw_wineserver_pid >/dev/null && PW_WINE_OURS=0
    if [[ ! -f $WINEPREFIX/system.reg ]]; then
        pw_wine_create || return 1
    fi
    pw_wine_fonts
    local stamp="$WINEPREFIX/.pw-x11-settings"
    [[ -f $stamp ]] || { pw_wine_windows unmanaged && echo unmanaged >"$stamp"; }
}

# Sets how Wine's X11 driver puts the prefix's windows on the display. The caller makes sure that
# nothing but its own programs runs in the prefix: each process reads these when it starts, and
# so does the prefix's own desktop process, started with the first Wine process, so the
# wineserver that the import starts is waited out (it ends by itself once the import is done, and
# nothing of it is ever stopped).
# "unmanaged": Wine places and draws every window itself, title bar included, with no window
# manager's frame. That suits an Xvfb, which has no window manager: there a managed window makes
# Wine wait 2 s for a manager to acknowledge every hide of a top-level window (measured), and
# screenshots show the whole window as Windows draws it.
# "managed": Wine's own defaults (no values), so that a desktop's window manager places and
# decorates the windows like any other program's.
pw_wine_windows() {
    local value
    case $1 in
        unmanaged) value='"N"' ;;
        managed) value=- ;;  # a .reg file's way to delete a value
        *) pw_log "pw_wine_windows: unknown mode $1"; return 1 ;;
    esac
    local reg status
    reg=$(mktemp --suffix=.reg) || return 1
    printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\n"Managed"=%s\n"Decorated"=%s\n' \
        "$value" "$value" >"$reg"
    "$PW_WINE" reg import "$(pw_winpath "$reg")" >/dev/null 2>&1
    status=$?
    rm -f "$reg"
    timeout 30 "$PW_WINESERVER" -w >/dev/null 2>&1
    ((status == 0)) || pw_log "could not set the X11 driver's windows to $1 in $WINEPREFIX"
    return "$status"
}

# Stops the wineserver of a private prefix (pw_wine_prefix) and whatever still runs there, which
# the script started itself: only when no wineserver ran there when it began.
pw_stop_wine() {
    [[ ${PW_WINE_OURS:-0} == 1 && -n ${WINEPREFIX:-} && -d $WINEPREFIX ]] &&
        "$PW_WINESERVER" -k >/dev/null 2>&1
    return 0
}

# The id of an X window of panewarden.exe named $1 on $DISPLAY, shown or not, printed; fails
# when there is none. With $2, only a window of the process whose pid that is (Wine gives each of
# its X windows its process's _NET_WM_PID). The whole tree is read before the answer: a reader
# that left early would break xwininfo's pipe once its output outgrows a pipe write (a window
# manager's frames and other programs' windows make it tens of KB), and under pipefail the
# lookup would then fail although it found the window.
pw_app_window() {
    local tree id
    tree=$(xwininfo -root -tree 2>/dev/null) || return 1
    for id in $(awk -v n="\"$1\":" '$2 == n && /\("panewarden\.exe"/ { print $1 }' <<<"$tree"); do
        if [[ -z ${2:-} ]] || [[ $(xprop -id "$id" _NET_WM_PID 2>/dev/null) == *" = $2" ]]; then
            echo "$id"
            return 0
        fi
    done
    return 1
}

# How many windows the X clients of $DISPLAY have there (the root's children); empty when the
# display does not answer. (The list is read whole, as in pw_app_window.)
pw_display_windows() {
    local list
    list=$(xwininfo -root -children 2>/dev/null) || return 0
    awk '$2 ~ /^child(ren)?[.:]$/ && !seen { print $1; seen = 1 }' <<<"$list"
}

# A Unix path as the Windows path Wine gives it on drive Z:.
pw_winpath() { local p="Z:$1"; printf '%s' "${p//\//\\}"; }

# Waits (up to $2 seconds, and no longer than the process $3 runs, when given) for the X window
# of panewarden.exe named $1, of that process when given, and sets PW_WINDOW to its id; fails
# when none appeared. (It runs in the caller's shell, so that a signal the caller traps meanwhile
# costs one look at the display, not the whole wait.)
pw_wait_app_window() {
    local name=$1 seconds=$2 pid=${3:-} i
    PW_WINDOW=""
    for ((i = 0; i < seconds * 10; i++)); do
        PW_WINDOW=$(pw_app_window "$name" "$pid") && return 0
        PW_WINDOW=""
        [[ -n $pid ]] && ! kill -0 "$pid" 2>/dev/null && return 1
        sleep 0.1
    done
    return 1
}

# Whether the X window $1 is mapped and on the screen, the one state in which it can be captured.
pw_window_viewable() { [[ $(xwininfo -id "$1" 2>/dev/null) == *"Map State: IsViewable"* ]]; }

# Saves the X window $1 to $2 once two captures in a row are the same picture, so that the
# window is fully drawn. A window that a window manager has framed is saved with its frame
# (import -frame), as the desktop shows it; an unmanaged one has no frame, and -frame takes the
# window alone.
pw_save_window() {
    local id=$1 out=$2 a b i
    # The window may exist a moment before it is mapped (up to 10 s here).
    for ((i = 0; i < 100; i++)); do
        pw_window_viewable "$id" && break
        sleep 0.1
    done
    # Names of their own, since two runs may save the same file at once.
    a=$(mktemp --suffix=.png "$out.XXXXXX") && b=$(mktemp --suffix=.png "$out.XXXXXX") || return 1
    # import, told of a window that has gone meanwhile (the program may be closed while this runs),
    # waits for a click that picks another one: hence the look before each capture, and its bound.
    if ! pw_window_viewable "$id" || ! timeout -k 2 10 import -window "$id" -frame "$a" 2>/dev/null; then
        rm -f "$a" "$b"
        pw_log "the main window is not on the screen; no screenshot"
        return 1
    fi
    for ((i = 0; i < 50; i++)); do
        sleep 0.2
        pw_window_viewable "$id" && timeout -k 2 10 import -window "$id" -frame "$b" 2>/dev/null || break
        if cmp -s <(convert "$a" rgb:- 2>/dev/null) <(convert "$b" rgb:- 2>/dev/null); then break; fi
        mv -f "$b" "$a"
    done
    mv -f "$a" "$out" && chmod 644 "$out"
    rm -f "$b"
    pw_log "screenshot of the main window: $out"
}

# Both: waits (as pw_wait_app_window, with $4 for the process) for the window named $1 and saves
# it to $3.
pw_screenshot() {
    if ! pw_wait_app_window "$1" "$2" "${4:-}"; then
        pw_log "no window \"$1\" appeared; no screenshot"
        return 1
    fi
    pw_save_window "$PW_WINDOW" "$3"
}
