#!/usr/bin/env bash
# dev_apt_wait.sh <source folder>
# ./dev installs what is missing while another package manager holds apt (unattended upgrades on a
# fresh machine): it says that it waits, waits with one bound for all its apt-get calls and goes
# on once apt is free; when the bound passes it says why it stops. dpkg-query, sudo and cmake are
# stand-ins on PATH: every package is missing, sudo keeps the environment, and cmake ends ./dev
# where it would configure (status 3). apt-get is a stand-in that notes its calls and answers
# with apt's messages, or apt itself in a tree of the test's own whose locks the test holds.
set -euo pipefail
source_dir=$(cd "$1" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/kx-devapt.XXXXXX")
holder=""
trap '[ -z "$holder" ] || kill "$holder" 2>/dev/null || true; rm -rf "$work"' EXIT
failed=0
fail() {
    echo "dev_apt_wait: $1: $2" >&2
    [ -f "$3" ] && sed 's/^/    /' "$3" >&2
    failed=1
}

# $1 name; $2 what `apt-get update` meets and $3 what `apt-get install` meets: "free", a number
# of calls that find apt locked, "locked" (every call) or "broken" (an error of another kind); an
# install told to wait for the lock (DPkg::Lock::Timeout) waits as apt does, unless "locked".
# $4 KX_APT_WAIT. Prints the folder with the run's stdout, stderr, calls and status.
# $5: seconds each apt-get call takes (0).
run_dev() {
    local name=$1 update=$2 install=$3 bound=$4 slow=${5:-0}
    local dir=$work/$name
    mkdir -p "$dir/stubs" "$dir/tree"
    cp "$source_dir/dev" "$dir/tree/dev"
    : >"$dir/calls"
    printf '#!/bin/sh\nexit 1\n' >"$dir/stubs/dpkg-query"
    printf '#!/bin/sh\nexec "$@"\n' >"$dir/stubs/sudo"
    printf '#!/bin/sh\nexit 3\n' >"$dir/stubs/cmake"
    cat >"$dir/stubs/apt-get" <<STUB
#!/bin/bash
echo "apt-get \$*" >>"$dir/calls"
sleep $slow
command="" timeout=0
for a in "\$@"; do
    case "\$a" in
    update|install) command=\$a ;;
    DPkg::Lock::Timeout=*) timeout=\${a#*=} ;;
    esac
done
meets=$update
[ "\$command" = install ] && meets=$install
tries=\$(grep -c " \$command" "$dir/calls")
case "\$meets" in
free) exit 0 ;;
broken) echo "E: The repository 'http://deb.example.org stable Release' does not have a Release file." >&2
        exit 100 ;;
locked) ;;
*) [ "\$tries" -gt "\$meets" ] && exit 0
   [ "\$command" = install ] && [ "\$timeout" -gt 0 ] && exit 0 ;;
esac
# What apt 2.6 prints: of the lists' lock, which it does not wait for, and of the package
# system's, which it waited for in vain.
if [ "\$command" = install ]; then
    echo "E: Unable to acquire the dpkg frontend lock (/var/lib/dpkg/lock-frontend), is another process using it?" >&2
else
    echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)" >&2
    echo "E: Unable to lock directory /var/lib/apt/lists/" >&2
fi
exit 100
STUB
    chmod +x "$dir/stubs"/*
    local status=0
    (cd "$dir/tree" && env PATH="$dir/stubs:/usr/bin:/bin" KX_APT_WAIT="$bound" \
        timeout 60 ./dev run >"$dir/out" 2>"$dir/err") || status=$?
    echo $status >"$dir/status"
    echo "$dir"
}

# The lists stay locked for two tries, the package system for the install's first: dev waits,
# says so once, and goes on to configure.
dir=$(run_dev released 2 1 60)
[ "$(cat "$dir/status")" = 3 ] || fail released "dev did not go on once apt was free (status $(cat "$dir/status"))" "$dir/err"
[ "$(grep -c ' update' "$dir/calls")" = 3 ] || fail released "apt-get update was not tried until free" "$dir/calls"
grep -q "waiting for it, at most 60 s" "$dir/err" || fail released "dev did not say that it waits" "$dir/err"
[ "$(grep -c "waiting for it" "$dir/err")" = 1 ] || fail released "dev said more than once that it waits" "$dir/err"
while read -r line; do
    [[ "$line" =~ -o\ DPkg::Lock::Timeout=[0-9]+\  ]] ||
        fail released "an apt-get call without a bound for the lock: $line" "$dir/calls"
done <"$dir/calls"
grep -q ' install .*-y' "$dir/calls" || fail released "nothing was installed" "$dir/calls"

# The lists stay locked past the bound: dev stops with apt's reason and its own.
dir=$(run_dev busy locked free 1)
[ "$(cat "$dir/status")" = 100 ] || fail busy "dev did not stop with apt's status (status $(cat "$dir/status"))" "$dir/err"
grep -q "Could not get lock /var/lib/apt/lists/lock" "$dir/err" || fail busy "apt's reason was not shown" "$dir/err"
grep -q "still busy with another package manager after 1 s" "$dir/err" ||
    fail busy "dev did not say why it stopped" "$dir/err"
! grep -q ' install' "$dir/calls" || fail busy "dev installed after apt-get update failed" "$dir/calls"

# Tries that take their time (3 s each) are not started where they would end past the bound:
# dev gives up within its 6 s (a pause and a second try would end at 8 s).
dir=$(run_dev slow locked free 6 3)
[ "$(cat "$dir/status")" = 100 ] || fail slow "dev did not stop with apt's status (status $(cat "$dir/status"))" "$dir/err"
[ "$(wc -l <"$dir/calls")" = 1 ] ||
    fail slow "dev tried again although the try would end past the bound" "$dir/calls"

# No wait at all: dev says that it does not wait, and stops at once.
dir=$(run_dev nowait locked free 0)
[ "$(cat "$dir/status")" = 100 ] || fail nowait "dev did not stop with apt's status (status $(cat "$dir/status"))" "$dir/err"
grep -q "not waiting for it (KX_APT_WAIT=0)" "$dir/err" || fail nowait "dev did not say that it does not wait" "$dir/err"
! grep -q "at most 0 s" "$dir/err" || fail nowait "dev said it waits 0 s" "$dir/err"
[ "$(wc -l <"$dir/calls")" = 1 ] || fail nowait "dev tried apt again" "$dir/calls"

# A bound that is no number is refused before anything is installed, whether apt is busy or not;
# digits of other scripts too, which a German desktop's locale counts among [0-9].
for bound in 10m -5 1e3 " 9" "٣" "１０" "²"; do
    name=bad$(printf %s "$bound" | od -An -tx1 | tr -d ' \n')
    dir=$(LANG=de_DE.UTF-8 run_dev "$name" free free "$bound")
    [ "$(cat "$dir/status")" = 2 ] || fail "bad $bound" "dev went on (status $(cat "$dir/status"))" "$dir/err"
    grep -q "KX_APT_WAIT must be a number of seconds" "$dir/err" ||
        fail "bad $bound" "dev did not say what is wrong" "$dir/err"
    [ ! -s "$dir/calls" ] || fail "bad $bound" "dev called apt-get" "$dir/calls"
done

# An ordinary user without sudo is told what to do before anything is tried (a path without
# sudo, and an id that is no root's).
dir=$work/nosudo
mkdir -p "$dir/bin" "$dir/tree"
for tool in bash env dirname nproc date grep sed awk cat mktemp rm stat locale apt-config; do
    ! command -v "$tool" >/dev/null || ln -s "$(command -v "$tool")" "$dir/bin/$tool"
done
printf '#!/bin/sh\n[ "$1" = -u ] && { echo 1000; exit 0; }\n[ "$1" = -un ] && { echo jürg; exit 0; }\nexec /usr/bin/id "$@"\n' >"$dir/bin/id"
printf '#!/bin/sh\nexit 1\n' >"$dir/bin/dpkg-query"
printf '#!/bin/sh\necho called >>"%s"\nexit 100\n' "$dir/calls" >"$dir/bin/apt-get"
chmod +x "$dir/bin/id" "$dir/bin/dpkg-query" "$dir/bin/apt-get"
cp "$source_dir/dev" "$dir/tree/dev"
status=0
(cd "$dir/tree" && timeout 60 env PATH="$dir/bin" ./dev run >"$dir/out" 2>"$dir/err") || status=$?
[ "$status" = 1 ] || fail nosudo "dev did not stop (status $status)" "$dir/err"
grep -q "root is needed for installing .*, and sudo is not installed: run ./dev as root" "$dir/err" ||
    fail nosudo "dev did not say what to do" "$dir/err"
! grep -q "command not found\|^dev: installing" "$dir/err" "$dir/out" ||
    fail nosudo "dev tried before saying what to do" "$dir/err"
[ ! -f "$dir/calls" ] || fail nosudo "dev called apt-get" "$dir/calls"

# Any other failure of apt stops dev at once, with apt's reason.
dir=$(run_dev broken broken free 60)
[ "$(cat "$dir/status")" = 100 ] || fail broken "dev did not stop with apt's status (status $(cat "$dir/status"))" "$dir/err"
[ "$(wc -l <"$dir/calls")" = 1 ] || fail broken "dev tried again after an error that is no lock" "$dir/calls"
grep -q "does not have a Release file" "$dir/err" || fail broken "apt's reason was not shown" "$dir/err"
! grep -q "waiting\|busy" "$dir/err" || fail broken "dev blamed another package manager" "$dir/err"

# apt itself, in a tree of the test's own (APT_CONFIG: an empty package database, an empty
# repository in a folder as its one source), whose locks a process of the test holds as a package
# manager at work does: the package lists' for the first seconds of dev's first apt-get call (on
# PATH, a stand-in notes the call and runs apt-get), the package system's all along. The system's own locks are left alone:
# holding them would need root and stop every other install on the machine. dev names the
# holder, takes apt's own messages for what they are and waits once, for the whole bound, over
# both apt-get calls; then it says why it stops.
if command -v apt-config >/dev/null && command -v python3 >/dev/null; then
    dir=$work/apt
    apt=$dir/apt
    mkdir -p "$dir/stubs" "$dir/tree" "$apt/dpkg" "$apt/state/lists/partial" \
        "$apt/cache/archives/partial" "$apt/etc/apt.conf.d" "$apt/etc/sources.list.d" "$apt/log" \
        "$apt/repo"
    : >"$apt/dpkg/status"
    : >"$apt/repo/Packages"
    echo "deb [trusted=yes] file:$apt/repo ./" >"$apt/etc/sources.list"
    cat >"$dir/apt.conf" <<CONF
Dir::Etc "$apt/etc/";
Dir::State "$apt/state/";
Dir::State::status "$apt/dpkg/status";
Dir::Cache "$apt/cache/";
Dir::Log "$apt/log/";
APT::Sandbox::User "root";
CONF
    cp "$source_dir/dev" "$dir/tree/dev"
    printf '#!/bin/sh\nexit 1\n' >"$dir/stubs/dpkg-query"
    printf '#!/bin/sh\nexec "$@"\n' >"$dir/stubs/sudo"
    printf '#!/bin/sh\nexit 3\n' >"$dir/stubs/cmake"
    printf '#!/bin/sh\necho "$*" >>"%s"\nexec /usr/bin/apt-get "$@"\n' "$dir/called" \
        >"$dir/stubs/apt-get"
    chmod +x "$dir/stubs"/*
    lists_for=5 bound=12
    python3 - "$apt/dpkg/lock-frontend" "$apt/state/lists/lock" "$lists_for" "$dir/held" \
        "$dir/called" <<'HOLD' &
import fcntl, os, sys, time
held = [open(path, "w") for path in sys.argv[1:3]]
for f in held:
    fcntl.lockf(f, fcntl.LOCK_EX | fcntl.LOCK_NB)  # as apt takes them
open(sys.argv[4], "w").close()
while not os.path.exists(sys.argv[5]):
    time.sleep(0.05)
time.sleep(float(sys.argv[3]))
held[1].close()
time.sleep(600)
HOLD
    holder=$!
    for _ in $(seq 100); do [ -f "$dir/held" ] && break; sleep 0.1; done
    [ -f "$dir/held" ] || fail apt "the test's process did not take apt's locks" /dev/null
    status=0
    (cd "$dir/tree" && env PATH="$dir/stubs:/usr/bin:/bin" APT_CONFIG="$dir/apt.conf" \
        KX_APT_WAIT=$bound timeout 60 ./dev run >"$dir/out" 2>"$dir/err") || status=$?
    kill "$holder"
    [ "$status" = 100 ] || fail apt "dev did not stop with apt's status (status $status)" "$dir/err"
    grep -q "Unable to acquire the dpkg frontend lock" "$dir/err" ||
        fail apt "apt's reason was not shown" "$dir/err"
    grep -q "(process $holder (python3)); waiting for it, at most $bound s" "$dir/err" ||
        fail apt "dev did not name the holder and its bound" "$dir/err"
    [ "$(grep -c "waiting for it" "$dir/err")" = 1 ] ||
        fail apt "dev said more than once that it waits" "$dir/err"
    grep -q "still busy with another package manager after $bound s; run ./dev again" \
        "$dir/err" || fail apt "dev did not say why it stopped" "$dir/err"
    # The bound covers both calls: the seconds spent on the lists are not given to the install
    # again (apt waits for the package system's lock as long as it is told).
    install=$(sed -n 's/.*DPkg::Lock::Timeout=\([0-9]*\) install.*/\1/p' "$dir/called" | head -1)
    [ -n "$install" ] && [ "$install" -le $((bound - lists_for + 1)) ] ||
        fail apt "apt-get install may wait ${install:-?} s after $lists_for s of the $bound s" \
            "$dir/called"
fi

[ $failed -eq 0 ] || exit 1
echo "dev_apt_wait: dev waits for a busy apt, within its bound"
