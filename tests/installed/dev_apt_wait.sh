#!/usr/bin/env bash
# dev_apt_wait.sh <source folder>
# ./dev installs what is missing while another package manager holds apt (unattended upgrades on a
# fresh machine): it says that it waits, waits with a bound and goes on once apt is free; when the
# bound passes it says why it stops. apt-get, dpkg-query, sudo and cmake are stand-ins on PATH:
# every package is missing, apt-get notes its calls and answers as a busy apt does, and cmake
# ends ./dev where it would configure (status 3).
set -euo pipefail
source_dir=$(cd "$1" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/kx-devapt.XXXXXX")
trap 'rm -rf "$work"' EXIT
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
run_dev() {
    local name=$1 update=$2 install=$3 bound=$4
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
lock=/var/lib/apt/lists/lock
[ "\$command" = install ] && lock=/var/lib/dpkg/lock-frontend
echo "E: Could not get lock \$lock. It is held by process 4242 (apt-get)" >&2
echo "E: Unable to lock directory \${lock%/*}/" >&2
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

# Any other failure of apt stops dev at once, with apt's reason.
dir=$(run_dev broken broken free 60)
[ "$(cat "$dir/status")" = 100 ] || fail broken "dev did not stop with apt's status (status $(cat "$dir/status"))" "$dir/err"
[ "$(wc -l <"$dir/calls")" = 1 ] || fail broken "dev tried again after an error that is no lock" "$dir/calls"
grep -q "does not have a Release file" "$dir/err" || fail broken "apt's reason was not shown" "$dir/err"
! grep -q "waiting\|busy" "$dir/err" || fail broken "dev blamed another package manager" "$dir/err"

[ $failed -eq 0 ] || exit 1
echo "dev_apt_wait: dev waits for a busy apt, within its bound"
