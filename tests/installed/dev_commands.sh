#!/usr/bin/env bash
# dev_commands.sh <source folder>
# Every ./dev command answers --help (-h) with what it does and refuses an option it does not
# know, a word that is no option's value and an option without its value (exit 2), before it
# installs or builds anything. Run by root in a checkout that belongs to
# another user (su -c './dev run'), dev installs as root and builds and runs as that user, whose
# own next ./dev run then works; for an owner without an account (no user to switch to) it
# gives back what it made. Root's phase log outside the checkout takes the owner's phases too,
# and .ci/run as root in a user's git checkout runs and leaves nothing of root's. dpkg-query,
# apt-get, locale, cmake and ctest are stand-ins on PATH that note who called them; cmake makes a
# build tree whose program notes who ran it.
set -euo pipefail
source_dir=$(cd "$1" && pwd)
# The runs below are the test's own: a phase log of the run that tests (tools/ci-time's) is not
# theirs, and the users they run as may not write it; nor is the mark of the CI run that tests.
unset KX_PHASE_LOG KX_PHASE_FD KX_CI_CLONE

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
    # Where the folder holds "busy", an install takes 1.5 s of processor time.
    cat >"$dir/stubs/apt-get" <<STUB
#!/bin/sh
echo "apt-get \$* as \$(id -u)" >>"$dir/calls"
case "\$*" in *" install "*) touch "$dir/installed" ;; esac
if [ -e "$dir/busy" ]; then
    while [ \$(awk '{ print \$14 + \$15 + \$16 + \$17 }' /proc/\$\$/stat) -lt \$((\$(getconf CLK_TCK) * 3 / 2)) ]; do :; done
fi
STUB
    # Every locale dev's tests take is there.
    printf '#!/bin/sh\nprintf "C.utf8\\n%s\\n"\n' "$(sed -n 's/^test_locales=(\(.*\))$/\1/p' \
        "$source_dir/dev" | sed 's/UTF-8/utf8/g; s/ /\\\\n/g')" >"$dir/stubs/locale"
    # configure: -S <source> -B <tree> ...; build: --build <tree> --parallel n --target <name>.
    # ninja's log in the tree is written at every build, as ninja does.
    # It notes a temporary folder where it may not make a file, and a runtime folder not its own.
    cat >"$dir/stubs/cmake" <<STUB
#!/bin/bash
echo "cmake \$1 as \$(id -u) home \$HOME" >>"$dir/calls"
t=\$(mktemp 2>&1) && rm -f "\$t" || echo "no temporary file as \$(id -u): \$t" >>"$dir/calls"
[ -z "\${XDG_RUNTIME_DIR:-}" ] || [ -O "\$XDG_RUNTIME_DIR" ] ||
    echo "runtime folder \$XDG_RUNTIME_DIR as \$(id -u)" >>"$dir/calls"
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
test journey|dev test: 'journey' is neither an option nor an option's value
test --hooks journey -R Hx3|dev test: 'journey' is neither an option nor an option's value
test -L|dev test: -L takes a value, and none follows it
test -R=Port|dev test: -R=Port: CTest takes the value of -R as a word of its own (-R Port)
test --hooks -L=journey|dev test: -L=journey: CTest takes the value of -L as a word of its own (-L journey)
test -j=3|dev test: -j=3: CTest takes the value of -j as a word of its own (-j 3)
test --output-on-failure=yes|dev test: --output-on-failure takes no value, not 'yes'
test -N=json-v1|dev test: -N takes no value, not 'json-v1'
test --tests-regex=|dev test: --tests-regex takes a value, and none follows it (--tests-regex=)
test --hooks --tests-only --frob=1|dev test: unknown option '--frob=1'
test --hooks -L journey -R|dev test: -R takes a value, and none follows it
test --tests-only --output-on-failure -E|dev test: -E takes a value, and none follows it
package --force|dev package: unknown option '--force'
bench --filter=grid|dev bench: unknown option '--filter=grid'
run --lexmill|dev run: unknown option '--lexmill'
frob|dev: unknown command 'frob'
CASES
[ ! -s "$dir/calls" ] || fail options "a command that only told or refused called a tool" "$dir/calls"
# On a machine that lacks the packages: an option refused before any is installed.
dir=$work/nothing-installed
make_tree "$dir"
mkdir -p "$dir/tree/tests/fuzz"
: >"$dir/tree/tests/fuzz/lng_fuzz.cpp"
while IFS='|' read -r arguments said; do
    read -ra words <<<"$arguments"
    status=$(dev_in "$dir" unknown "${words[@]}")
    [ "$status" = 2 ] || fail "$arguments, nothing installed" "status $status, not 2" "$dir/unknown.err"
    grep -qF -- "$said" "$dir/unknown.err" ||
        fail "$arguments, nothing installed" "not said: $said" "$dir/unknown.err"
    [ ! -s "$dir/calls" ] ||
        fail "$arguments, nothing installed" "something was installed first" "$dir/calls"
    : >"$dir/calls"
done <<'CASES'
test --hlep|dev test: unknown option '--hlep'
test --hooks -L journey --verbos|dev test: unknown option '--verbos'
test journey|dev test: 'journey' is neither an option nor an option's value
test --sanitize -R|dev test: -R takes a value, and none follows it
fuzz --frob|dev fuzz: unknown option '--frob'
fuzz lng --frob|dev fuzz: unknown option '--frob'
fuzz lng 30 --frob|dev fuzz: unknown option '--frob'
fuzz lng half|dev fuzz: 'half' is no number of seconds
fuzz lgn|dev fuzz: no target 'lgn' (lng)
CASES
# What CTest and the benchmarks take goes through to the build (the stand-in's).
status=$(dev_in "$dir" passed test --hooks --build-only -L journey -j4 --output-on-failure -E "-x")
[ "$status" = 0 ] || fail "test with CTest's options" "status $status" "$dir/passed.err"
grep -q "^cmake -S" "$dir/calls" || fail "test with CTest's options" "nothing was built" "$dir/passed.err"
status=$(dev_in "$dir" passed bench --benchmark_filter=grid)
[ "$status" = 0 ] || fail "bench --benchmark_filter" "status $status" "$dir/passed.err"
[ "$(grep -c "^cmake -S" "$dir/calls")" = 2 ] ||
    fail "bench --benchmark_filter" "nothing was built" "$dir/passed.err"
# A long option joined to its value by "=" reaches CTest as the two words it takes, one in a form
# CTest's help shows (--no-tests=error) as it is: the real CTest runs the tests they select, in a
# tree of hand-written tests.
dir=$work/ctest
make_tree "$dir"
touch "$dir/installed"
mkdir -p "$dir/tree/build"
cat >"$dir/tree/build/CTestTestfile.cmake" <<TESTS
add_test(PortA "/bin/sh" "-c" "echo PortA >>'$dir/ran'")
add_test(Other "/bin/sh" "-c" "echo Other >>'$dir/ran'")
add_test(Slow "/bin/sh" "-c" "echo Slow >>'$dir/ran'; sleep 30")
# Each waits for the other: they pass only when they run at once.
add_test(Meet1 "/bin/sh" "-c" "echo Meet1 >>'$dir/ran'; touch '$dir/meet1'; for i in \$(seq 300); do [ -e '$dir/meet2' ] && exit 0; sleep 0.1; done; exit 1")
add_test(Meet2 "/bin/sh" "-c" "echo Meet2 >>'$dir/ran'; touch '$dir/meet2'; for i in \$(seq 300); do [ -e '$dir/meet1' ] && exit 0; sleep 0.1; done; exit 1")
set_tests_properties(PortA PROPERTIES LABELS "journey")
set_tests_properties(Slow PROPERTIES LABELS "slow")
set_tests_properties(Meet1 Meet2 PROPERTIES LABELS "meet")
TESTS
while IFS='|' read -r arguments ran expected; do
    read -ra words <<<"$arguments"
    rm -f "$dir/ran" "$dir"/meet*
    status=$(KX_JOBS=1 dev_in "$dir" ctest test --tests-only "${words[@]}")
    [ "$status" = "$expected" ] || fail "test $arguments" "status $status, not $expected" "$dir/ctest.out"
    [ "$(sort "$dir/ran" 2>/dev/null | xargs)" = "$ran" ] ||
        fail "test $arguments" "ran '$(sort "$dir/ran" 2>/dev/null | xargs)', not '$ran'" \
            "$dir/ctest.out"
done <<'CASES'
--tests-regex=Port|PortA|0
--label-regex=journey|PortA|0
--exclude-regex=Slow -LE meet|Other PortA|0
-E Meet --label-exclude=slow|Other PortA|0
-R Port --repeat=until-fail:3|PortA PortA PortA|0
--tests-regex=Slow --timeout=1|Slow|8
--parallel=2 -R Meet|Meet1 Meet2|0
-R Nothing --no-tests=error||8
-R Other --output-junit=results.xml|Other|0
CASES
[ -s "$dir/tree/build/results.xml" ] ||
    fail "test --output-junit=results.xml" "no results written" "$dir/ctest.out"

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
        # Root's temporary and runtime folders, as its login set them: only root may write there.
        mkdir -m 700 "$dir/root-tmp" "$dir/root-run"
        status=$(TMPDIR="$dir/root-tmp" XDG_RUNTIME_DIR="$dir/root-run" dev_in "$dir" root run)
        [ "$status" = 0 ] || fail "root in $uid's checkout" "status $status" "$dir/root.err"
        ! grep -E "^(no temporary file|runtime folder) " "$dir/calls" ||
            fail "root in $uid's checkout" "handed root's folders to $builder" "$dir/calls"
        [ ! -s "$dir/root.err" ] || fail "root in $uid's checkout" "said something" "$dir/root.err"
        grep -q "^apt-get .* install .* as 0$" "$dir/calls" ||
            fail "root in $uid's checkout" "apt-get did not install as root" "$dir/calls"
        grep -q "^cmake --build as $builder home $home$" "$dir/calls" ||
            fail "root in $uid's checkout" "not built as $builder in $home" "$dir/calls"
        grep -q "^Kanterix as $builder$" "$dir/calls" ||
            fail "root in $uid's checkout" "the program did not run as $builder" "$dir/calls"
        foreign=$(find "$dir/tree" ! -uid "$uid" | head -5)
        [ -z "$foreign" ] || fail "root in $uid's checkout" "not the owner's: $foreign" /dev/null
        : >"$dir/calls"
        status=$(env -u TMPDIR -u XDG_RUNTIME_DIR setpriv --reuid="$uid" --regid="$uid" \
            --clear-groups bash -c "$(declare -f dev_in); dev_in '$dir' owner run")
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

    # The phase log of root's run kept outside the checkout, in a folder only root may enter
    # (KX_PHASE_LOG=... su -c './dev test'): every phase is logged once, the owner's too, each
    # with its own processor time (root's install takes 1.5 s; the owner's phases, in the same
    # process, next to none).
    if entry=$(getent passwd nobody); then
        IFS=: read -r _ _ uid gid _ _ _ <<<"$entry"
        dir=$work/phases
        make_tree "$dir"
        touch "$dir/busy"
        chown -R "$uid:$gid" "$dir/tree"
        mkdir -m 700 "$dir/root-only"
        status=$(KX_PHASE_LOG="$dir/root-only/phases" dev_in "$dir" phases test --build-only)
        [ "$status" = 0 ] || fail "phase log of root's run" "status $status" "$dir/phases.err"
        for phase in install "configure (normal)" "build (normal)"; do
            [ "$(grep -c "^$phase  *[0-9]* s, processor time" "$dir/root-only/phases")" = 1 ] ||
                fail "phase log of root's run" "not one line of $phase" "$dir/root-only/phases"
        done
        grep -q "^install  *[0-9]* s, processor time  *[1-9][0-9]* s$" "$dir/root-only/phases" ||
            fail "phase log of root's run" "the install's processor time is not counted" \
                "$dir/root-only/phases"
        ! grep -v "^install " "$dir/root-only/phases" | grep -q "processor time  *[1-9][0-9]* s$" ||
            fail "phase log of root's run" "the owner's phases count root's processor time" \
                "$dir/root-only/phases"
    fi

    # CI as root in a user's checkout (su -c '.ci/run'): a git repository of theirs, which git
    # trusts; a run that passes, then one that fails and keeps its clone, leave nothing of
    # root's, and the owner's own next run passes. dev's tools are stand-ins, ctest one that
    # fails while a file says so.
    ci_as_root() { # $1 folder, $2 the owner's user id, $3 group, $4 who runs the tests
        local dir=$1 uid=$2 gid=$3 tester=$4 tree=$1/tree status foreign
        make_tree "$dir"
        mkdir -p "$tree/.ci" "$tree/tools"
        cp "$source_dir/.ci/run" "$tree/.ci/run"
        printf '#!/bin/sh\necho "leak check as $(id -u)" >>"%s"\nrm -r "$(mktemp -d)"\n' \
            "$dir/calls" >"$tree/tools/leak_side_check.sh"
        cat >"$dir/stubs/ctest" <<STUB
#!/bin/sh
[ "\$1" != --help ] || { echo "  -R <regex>, --tests-regex <regex>"; exit 0; }
echo "ctest as \$(id -u)" >>"$dir/calls"
[ ! -e "$dir/failing" ]
STUB
        printf '#!/bin/sh\n: >kanterix_1.0.0-1_amd64.deb\n' >"$dir/stubs/cpack"
        printf '#!/bin/sh\nexit 0\n' >"$dir/stubs/lintian"
        chmod 755 "$dir/stubs"/*
        (cd "$tree" && git init -q && git add -A &&
            git -c user.name=CI -c user.email=ci@example.org commit -qm checkout)
        chown -R "$uid:$gid" "$tree"
        ci_in() { # $1 name for the output; as whoever calls it: .ci/run's status
            local status=0
            # The bound stops a run that hangs: a stand-in run took over 120 s at load 27.
            (cd "$tree" && env PATH="$dir/stubs:/usr/sbin:/usr/bin:/sbin:/bin" timeout 600 \
                .ci/run >"$dir/$1.out" 2>&1) || status=$?
            echo $status
        }
        # Root's temporary and runtime folders, as its login set them: only root may write there.
        mkdir -m 700 "$dir/root-tmp" "$dir/root-run"
        status=$(TMPDIR="$dir/root-tmp" XDG_RUNTIME_DIR="$dir/root-run" ci_in root)
        [ "$status" = 0 ] || fail "CI as root in $uid's checkout" "status $status" "$dir/root.out"
        ! grep -E "^(no temporary file|runtime folder) " "$dir/calls" ||
            fail "CI as root in $uid's checkout" "handed root's folders to $tester" "$dir/calls"
        ! grep -E "mktemp|Permission denied|[Pp]ermission verweigert" "$dir/root.out" ||
            fail "CI as root in $uid's checkout" "a folder was refused" "$dir/root.out"
        grep -q "^ctest as $tester$" "$dir/calls" ||
            fail "CI as root in $uid's checkout" "the tests did not run as $tester" "$dir/calls"
        touch "$dir/failing"
        status=$(TMPDIR="$dir/root-tmp" XDG_RUNTIME_DIR="$dir/root-run" ci_in failing)
        [ "$status" != 0 ] || fail "CI as root, failing" "it passed" "$dir/failing.out"
        [ -d "$tree/build-ci" ] || fail "CI as root, failing" "its clone was not kept" "$dir/failing.out"
        foreign=$(find "$tree" ! -uid "$uid" | head -5)
        [ -z "$foreign" ] || fail "CI as root in $uid's checkout" "not the owner's: $foreign" /dev/null
        rm "$dir/failing"
        status=$(env -u TMPDIR -u XDG_RUNTIME_DIR setpriv --reuid="$uid" --regid="$gid" \
            --clear-groups bash -c "$(declare -f ci_in); dir='$dir' tree='$tree'; ci_in owner")
        [ "$status" = 0 ] || fail "$uid's CI after root's" "status $status" "$dir/owner.out"
    }
    if entry=$(getent passwd nobody); then
        IFS=: read -r _ _ uid gid _ _ _ <<<"$entry"
        ci_as_root "$work/ci-account" "$uid" "$gid" "$uid"
    fi
    for candidate in $(seq 61000 61999); do
        if ! getent passwd "$candidate" >/dev/null && ! getent group "$candidate" >/dev/null; then
            # No user to switch to: dev runs as root and gives back what it made.
            ci_as_root "$work/ci-no-account" "$candidate" "$candidate" 0
            break
        fi
    done
fi

[ $failed -eq 0 ] || exit 1
echo "dev_commands: every command tells what it does and refuses what it does not know;" \
    "root's runs leave the checkout its owner's"
