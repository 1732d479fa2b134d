#!/usr/bin/env bash
# dev_commands.sh <source folder>
# Every ./dev command answers --help (-h) with what it does and refuses an option it does not
# know (exit 2), before it installs or builds anything. Run by root in a checkout that belongs to
# another user (su -c './dev run'), dev installs as root and builds and runs as that user, whose
# own next ./dev run then works; for an owner without an account (no user to switch to) it
# gives back what it made. dpkg-query, apt-get, locale and cmake are stand-ins on PATH that note
# who called them; cmake makes a build tree whose program notes who ran it.
set -euo pipefail
source_dir=$(cd "$1" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/kx-devcommands.XXXXXX")
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
    echo "dev_commands: $1: $2" >&2
    [ -f "${3:-}" ] && sed 's/^/    /' "$3" >&2
    failed=1
}

# A checkout holding dev, and the stand-ins; $1: folder. Packages are installed once apt-get
# installed them (every one but ninja-build is there from the start).
make_tree() {
    local dir=$1
    mkdir -p "$dir/stubs" "$dir/tree"
    cp "$source_dir/dev" "$dir/tree/dev"
    : >"$dir/calls"
    chmod 666 "$dir/calls"
    cat >"$dir/stubs/dpkg-query" <<STUB
#!/bin/sh
package=\$(eval echo "\\\${\$#}")
[ "\$package" != ninja-build ] || [ -f "$dir/installed" ] || exit 1
printf 'install ok installed'
STUB
    cat >"$dir/stubs/apt-get" <<STUB
#!/bin/sh
echo "apt-get \$* as \$(id -u)" >>"$dir/calls"
case "\$*" in *" install "*) touch "$dir/installed" ;; esac
STUB
    # Every locale dev's tests take is there.
    printf '#!/bin/sh\nprintf "C.utf8\\n%s\\n"\n' "$(sed -n 's/^test_locales=(\(.*\))$/\1/p' \
        "$source_dir/dev" | sed 's/UTF-8/utf8/g; s/ /\\\\n/g')" >"$dir/stubs/locale"
    # configure: -S <source> -B <tree> ...; build: --build <tree> --parallel n --target <name>.
    # ninja's log in the tree is written at every build, as ninja does.
    cat >"$dir/stubs/cmake" <<STUB
#!/bin/bash
echo "cmake \$1 as \$(id -u) home \$HOME" >>"$dir/calls"
if [ "\$1" = --build ]; then
    echo build >>"\$2/.ninja_log" || { echo "Error writing to build log" >&2; exit 1; }
    mkdir -p "\$2/app"
    printf '#!/bin/sh\\necho "Kanterix as \$(id -u)" >>"$dir/calls"\\necho text >"\$(dirname "\$0")/Main_Default.lng"\\n' >"\$2/app/Kanterix"
    chmod +x "\$2/app/Kanterix"
else
    mkdir -p "\$4" && : >"\$4/build.ninja"
fi
STUB
    chmod 755 "$dir/stubs" "$dir/stubs"/*
    chmod 777 "$dir"
}

# $1 folder, $2 name for the output, rest: dev's arguments; as whoever calls it.
dev_in() {
    local dir=$1 name=$2 status=0
    shift 2
    (cd "$dir/tree" && env PATH="$dir/stubs:/usr/bin:/bin" timeout 60 ./dev "$@" \
        >"$dir/$name.out" 2>"$dir/$name.err") || status=$?
    echo $status
}

# ---- Help and unknown options: nothing installed or built.
dir=$work/options
make_tree "$dir"
touch "$dir/installed"
for command in run test bench package fuzz; do
    for help in --help -h; do
        status=$(dev_in "$dir" help "$command" "$help")
        [ "$status" = 0 ] || fail "$command $help" "status $status" "$dir/help.err"
        grep -q "^\./dev $command " "$dir/help.out" ||
            fail "$command $help" "what the command does was not told" "$dir/help.out"
        ! grep "^\./dev " "$dir/help.out" | grep -vq "^\./dev $command " ||
            fail "$command $help" "other commands were told too" "$dir/help.out"
    done
done
status=$(dev_in "$dir" help test --sanitize -L journey --help)
[ "$status" = 0 ] || fail "test ... --help" "status $status" "$dir/help.err"
grep -q "^\./dev test --sanitize" "$dir/help.out" || fail "test ... --help" "no help" "$dir/help.err"
status=$(dev_in "$dir" help --help)
[ "$status" = 0 ] || fail "--help" "status $status" "$dir/help.err"
for command in run test bench package fuzz; do
    grep -q "^\./dev $command " "$dir/help.out" || fail "--help" "$command is not told" "$dir/help.out"
done
while IFS='|' read -r arguments said; do
    read -ra words <<<"$arguments"
    status=$(dev_in "$dir" unknown "${words[@]}")
    [ "$status" = 2 ] || fail "$arguments" "status $status, not 2" "$dir/unknown.err"
    grep -qF -- "$said" "$dir/unknown.err" || fail "$arguments" "not said: $said" "$dir/unknown.err"
done <<'CASES'
test --hlep|dev test: unknown option '--hlep'
test --hooks -L journey --verbos|dev test: unknown option '--verbos'
test --sanitize --hooks|--sanitize or --hooks, not both
package --force|dev package: unknown option '--force'
bench --filter=grid|dev bench: unknown option '--filter=grid'
run --lexmill|dev run: unknown option '--lexmill'
frob|dev: unknown command 'frob'
CASES
[ ! -s "$dir/calls" ] || fail options "a command that only told or refused called a tool" "$dir/calls"
# What CTest and the benchmarks take goes through to the build (the stand-in's).
status=$(dev_in "$dir" passed test --hooks --build-only -L journey -j4 --output-on-failure -E "-x")
[ "$status" = 0 ] || fail "test with CTest's options" "status $status" "$dir/passed.err"
grep -q "^cmake -S" "$dir/calls" || fail "test with CTest's options" "nothing was built" "$dir/passed.err"
status=$(dev_in "$dir" passed bench --benchmark_filter=grid)
[ "$status" = 0 ] || fail "bench --benchmark_filter" "status $status" "$dir/passed.err"
[ "$(grep -c "^cmake -S" "$dir/calls")" = 2 ] ||
    fail "bench --benchmark_filter" "nothing was built" "$dir/passed.err"

# ---- Root in another user's checkout.
if [ "$(id -u)" -ne 0 ]; then
    echo "dev_commands: the runs of root in another user's checkout need root: left out"
else
    # $1 folder, $2 the owner's user id, $3 who builds and runs in root's run, $4 in which home:
    # root's ./dev run, then the owner's.
    root_then_owner() {
        local dir=$1 uid=$2 builder=$3 home=$4 status foreign
        make_tree "$dir"
        # What an earlier run of root left in the tree.
        mkdir -p "$dir/tree/build"
        echo build >"$dir/tree/build/.ninja_log"
        chown -R "$uid:$uid" "$dir/tree"
        chown root:root "$dir/tree/build" "$dir/tree/build/.ninja_log"
        status=$(dev_in "$dir" root run)
        [ "$status" = 0 ] || fail "root in $uid's checkout" "status $status" "$dir/root.err"
        grep -q "^apt-get .* install .* as 0$" "$dir/calls" ||
            fail "root in $uid's checkout" "apt-get did not install as root" "$dir/calls"
        grep -q "^cmake --build as $builder home $home$" "$dir/calls" ||
            fail "root in $uid's checkout" "not built as $builder in $home" "$dir/calls"
        grep -q "^Kanterix as $builder$" "$dir/calls" ||
            fail "root in $uid's checkout" "the program did not run as $builder" "$dir/calls"
        foreign=$(find "$dir/tree" ! -uid "$uid" | head -5)
        [ -z "$foreign" ] || fail "root in $uid's checkout" "not the owner's: $foreign" /dev/null
        : >"$dir/calls"
        status=$(setpriv --reuid="$uid" --regid="$uid" --clear-groups \
            bash -c "$(declare -f dev_in); dev_in '$dir' owner run")
        [ "$status" = 0 ] || fail "$uid after root" "the owner's ./dev run failed" "$dir/owner.err"
        grep -q "^Kanterix as $uid$" "$dir/calls" ||
            fail "$uid after root" "the owner's program did not run" "$dir/calls"
    }
    # An owner with an account: root builds and runs the program as that user, in their home.
    if entry=$(getent passwd nobody); then
        IFS=: read -r _ _ uid _ _ home _ <<<"$entry"
        root_then_owner "$work/account" "$uid" "$uid" "$home"
    fi
    # An owner without an account: root builds and runs, then gives back what it made.
    uid=""
    for candidate in $(seq 61000 61999); do
        if ! getent passwd "$candidate" >/dev/null && ! getent group "$candidate" >/dev/null; then
            uid=$candidate
            break
        fi
    done
    [ -z "$uid" ] || root_then_owner "$work/no-account" "$uid" 0 "$HOME"
fi

[ $failed -eq 0 ] || exit 1
echo "dev_commands: every command tells what it does and refuses what it does not know;" \
    "root's runs leave the checkout its owner's"
