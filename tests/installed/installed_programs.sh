#!/usr/bin/env bash
# installed_programs.sh <build dir>
# Installs both programs under a temporary prefix and runs them from their desktop entries as a
# user id nobody uses, on an Xvfb of its own, with real keyboard input: Kanterix starts, opens
# the HX3 editor with its default configuration, saves a .tcfg into MyConfig and writes its
# language companions into the user's folder; Lexmill opens a shipped language file and saves it
# as the user's copy. Then root runs Lexmill, which crashes and reports it. Nothing may change
# under the prefix. Last the user's Lexmill crashes after its package was removed. Exits 77
# (skipped) where it cannot switch user.
set -euo pipefail
build=$(cd "$1" && pwd)

skip() {
    echo "installed_programs: SKIPPED: $*"
    exit 77
}
fail() {
    echo "installed_programs: FAILED: $*" >&2
    for f in "$work"/*.log; do
        [ -s "$f" ] && { echo "--- $(basename "$f")" >&2; tail -20 "$f" >&2; }
    done
    exit 1
}
[ "$(id -u)" -eq 0 ] || skip "running as an unused user needs root (run as root, as CI does)"
for tool in setpriv Xvfb xdotool; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
done

work=$(mktemp -d "${TMPDIR:-/tmp}/kx-installed.XXXXXX")
chmod 755 "$work"
pids=()
xvfb=""
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || fail "cmake --install"
shipped=$prefix/share/kanterix
# What only the Debian package carries stays out of a plain install.
for own in share/doc/kanterix/changelog.Debian.gz share/lintian; do
    [ ! -e "$prefix/$own" ] || fail "cmake --install put the package's own $own under the prefix"
done

# A user id that no account and no group has.
uid=""
for candidate in $(seq 61000 61999); do
    if ! getent passwd "$candidate" >/dev/null && ! getent group "$candidate" >/dev/null; then
        uid=$candidate
        break
    fi
done
[ -n "$uid" ] || skip "no unused user id"
home=$work/home
runtime=$work/run
mkdir -p "$home" "$runtime"
chmod 700 "$runtime"
chown "$uid:$uid" "$home" "$runtime"
own=$home/.local/share/kanterix

listing() { (cd "$prefix" && find . -printf '%p %s %m %T@\n' | sort); }
listing >"$work/prefix.before"

exec 3<> <(:)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -ac >"$work/xvfb.log" 2>&1 &
xvfb=$!
read -r -t 30 display <&3 || fail "Xvfb did not start"
export DISPLAY=:$display

# The program an entry starts, with its arguments, as the user.
start_entry() { # $1: desktop entry name, $2: log
    local exec_line
    exec_line=$(sed -n 's/^Exec=//p' "$prefix/share/applications/$1.desktop")
    [ -n "$exec_line" ] || fail "$1.desktop has no Exec line"
    # shellcheck disable=SC2086 # the Exec line is split as the desktop splits it
    setpriv --reuid="$uid" --regid="$uid" --clear-groups \
        env -i HOME="$home" PATH="$prefix/bin:/usr/bin:/bin" DISPLAY="$DISPLAY" LANG=C.UTF-8 \
        XDG_RUNTIME_DIR="$runtime" \
        $exec_line >"$2" 2>&1 &
    pids+=($!)
}

wait_for() { # $1: what, rest: command; tries for 30 s
    local what=$1
    shift
    for _ in $(seq 300); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    fail "$what"
}

visible_window() { # $1: class; prints the newest mapped window of it
    xdotool search --onlyvisible --class "$1" 2>/dev/null | tail -1
}

# Types into the window that holds the focus, giving the program time to take each key.
keys() { xdotool key --delay 60 "$@"; }

has_window() { [ -n "$(visible_window "$1")" ]; }
window_count() { xdotool search --onlyvisible --class "$1" 2>/dev/null | wc -l; }
more_windows() { [ "$(window_count "$1")" -gt "$2" ]; }
# Qt's file dialogs are titled "Open" and "Save As" (the programs give no caption).
dialog_shown() { xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
dialog_gone() { ! dialog_shown "$1"; }

# ---- Kanterix
start_entry kanterix "$work/kanterix.log"
wait_for "Kanterix shows its window" has_window Kanterix
main=$(visible_window Kanterix)
xdotool windowfocus --sync "$main"
wait_for "Kanterix writes its language companions" test -f "$own/Language/Main_Default.lng"

# Devices > HX3. The menu has no letter of its own: it is clicked where the menu bar shows it
# with the Liberation and DejaVu faces (after File and Settings), then its second entry taken.
before=$(window_count Kanterix)
xdotool mousemove --window "$main" 115 8 click 1
wait_for "the Devices menu opens" more_windows Kanterix "$before"
keys Down Down Return
wait_for "the HX3 editor opens with its default configuration" \
    test -f "$own/Language/HX3_Default.lng"

# Save (F5) asks for a name in MyConfig.
keys F5
wait_for "the save dialog opens" dialog_shown "Save As"
xdotool type --delay 40 "installed-check"
keys Return
wait_for "the configuration is saved into MyConfig" test -s "$own/MyConfig/installed-check.tcfg"
# The editor held the shipped default configuration, unchanged.
cmp -s "$own/MyConfig/installed-check.tcfg" "$shipped/DefaultConfig/HX3_Default.tcfg" ||
    fail "the saved configuration is not the shipped default one"

# ---- Lexmill
start_entry lexmill "$work/lexmill.log"
wait_for "Lexmill shows its window" has_window Lexmill
lex=$(visible_window Lexmill)
xdotool windowfocus --sync "$lex"
menu() { # opens Lexmill's one menu and picks its n-th command
    local shown
    shown=$(window_count Lexmill)
    xdotool mousemove --window "$lex" 20 10 click 1
    wait_for "Lexmill's menu opens" more_windows Lexmill "$shown"
    local down=()
    for _ in $(seq "$1"); do down+=(Down); done
    keys "${down[@]}" Return
}
menu 2 # Open language file...
wait_for "Lexmill's open dialog opens" dialog_shown Open
xdotool type --delay 20 "$shipped/Language/Main.lng"
keys Return
wait_for "the open dialog closes" dialog_gone Open
menu 3 # Save language file...
wait_for "Lexmill's save dialog opens" dialog_shown "Save As"
# The dialog proposes the user's copy of the file opened.
keys Return
wait_for "Lexmill saves the user's copy" test -s "$own/Language/Main.lng"
cmp -s "$own/Language/Main.lng" "$shipped/Language/Main.lng" ||
    fail "the user's copy differs from the shipped file it was opened from"

# ---- Lexmill run by root, who may write under the prefix, meets a crash: the report's log goes
# to root's own folder, and nothing is left beside the program.
roothome=$work/root
mkdir -p "$roothome/run" "$roothome/tmp"
chmod 700 "$roothome" "$roothome/run" "$roothome/tmp"
exec_line=$(sed -n 's/^Exec=//p' "$prefix/share/applications/lexmill.desktop")
# shellcheck disable=SC2086 # the Exec line is split as the desktop splits it
env -i HOME="$roothome" PATH="$prefix/bin:/usr/bin:/bin" DISPLAY="$DISPLAY" LANG=C.UTF-8 \
    XDG_RUNTIME_DIR="$roothome/run" TMPDIR="$roothome/tmp" \
    $exec_line >"$work/lexmill-root.log" 2>&1 &
lexmill_root=$!
pids+=("$lexmill_root")
# $1 a running Lexmill's pid, $2 which one: once its window shows, it crashes, shows its report,
# is answered OK (the report is logged and the program ends) and ends; $3 what is done between
# the window and the crash.
crash_lexmill() {
    local pid=$1 what=$2 meanwhile=${3:-:}
    shown() { xdotool search --all --onlyvisible --pid "$pid" --class Lexmill >/dev/null; }
    wait_for "$what shows its window" shown
    $meanwhile
    kill -SEGV "$pid"
    wait_for "$what shows its report of the crash" dialog_shown "Error occurred"
    dialog=$(xdotool search --onlyvisible --name "^Error occurred\$" | tail -1)
    xdotool windowfocus --sync "$dialog"
    keys Return
    ended() { ! kill -0 "$pid" 2>/dev/null; }
    wait_for "$what ends after its crash report" ended
}
crash_lexmill "$lexmill_root" "Lexmill run by root"
log=$roothome/.local/share/MishapLog/Lexmill/Lexmill.mhf
wait_for "the crash report is logged in root's folder ($log)" test -s "$log"
grep -q "Call Stack Information:" "$log" || fail "the crash log holds no call stack"
# The installed manual page names that folder, as it is and for a user without XDG_DATA_HOME.
folder=$(dirname "$log")/
files=$(MANWIDTH=200 man -l "$prefix/share/man/man1/Lexmill.1.gz" 2>&1 |
    sed -n '/^FILES/,/^[A-Z]/p') || true
for named in "\$XDG_DATA_HOME${folder#"$roothome"/.local/share}" "~${folder#"$roothome"}"; do
    grep -qF "$named" <<<"$files" ||
        fail "Lexmill's manual page does not name the folder of its crash log ($named): $files"
done

# ---- Nothing under the prefix changed, and what the programs wrote belongs to the user.
listing >"$work/prefix.after"
diff -u "$work/prefix.before" "$work/prefix.after" >"$work/prefix.diff.log" ||
    fail "the programs changed files under the prefix"
foreign=$(find "$home" ! -uid "$uid" | head -5)
[ -z "$foreign" ] || fail "files not owned by the user: $foreign"
# ---- The package is removed while the user's Lexmill runs, then Lexmill crashes: it is still
# reported, in a box and in the log of the user's folder, and nothing is made where the package
# was.
removed=$work/removed
cmake --install "$build" --prefix "$removed" >"$work/install-removed.log" || fail "cmake --install"
setpriv --reuid="$uid" --regid="$uid" --clear-groups \
    env -i HOME="$home" PATH="$removed/bin:/usr/bin:/bin" DISPLAY="$DISPLAY" LANG=C.UTF-8 \
    XDG_RUNTIME_DIR="$runtime" "$removed/bin/Lexmill" >"$work/lexmill-removed.log" 2>&1 &
lexmill_removed=$!
pids+=("$lexmill_removed")
remove_package() { rm -rf "${removed:?}/bin" "$removed/share" "$removed/lib"; }
crash_lexmill "$lexmill_removed" "Lexmill of a package removed while it runs" remove_package
log=$home/.local/share/MishapLog/Lexmill/Lexmill.mhf
wait_for "the crash report of Lexmill removed meanwhile is logged in the user's folder ($log)" \
    test -s "$log"
grep -q "main\.cpp" "$log" || fail "the report of Lexmill removed meanwhile names none of its lines"
leftover=$(find "$removed" -mindepth 1 | head -3)
[ -z "$leftover" ] || fail "made where the package was: $leftover"

echo "installed_programs: both programs work as installed"
