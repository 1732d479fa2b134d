#!/usr/bin/env bash
# dev_package.sh <source folder>
# ./dev package fails a program whose texts hold a misspelt word, as lintian's spelling check
# finds it: in a message text, in a short text the compiler folds into machine code, and as a
# phrase of lintian's multi-word tags; a run of bytes in the machine code that only happens to
# spell one (no text of the program or its sources) is left. dev runs in a stand-in checkout
# whose cmake and cpack are stand-ins: cpack builds a package, otherwise clean, of a program
# compiled from the checkout's app/probe.c; the real lintian checks it.
set -euo pipefail
source_dir=$(cd "$1" && pwd)
for tool in lintian dpkg-deb gcc strip; do
    if ! command -v "$tool" >/dev/null; then
        echo "dev_package: $tool is not installed (./dev package installs it): skipped"
        exit 77
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/kx-devpackage.XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
    echo "dev_package: $1: $2" >&2
    [ -f "${3:-}" ] && sed 's/^/    /' "$3" >&2
    failed=1
}

tree=$work/tree stubs=$work/stubs
mkdir -p "$tree/app" "$tree/build" "$stubs"
cp "$source_dir/dev" "$tree/dev"
# A tree configured as ./dev run's: dev packages it without configuring it again.
: >"$tree/build/build.ninja"
printf '%s' "-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKX_TEST_SET=ALL -DKX_BENCH=ON with-tests" \
    >"$tree/build/.dev-args"
cat >"$stubs/dpkg-query" <<'STUB'
#!/bin/sh
printf 'install ok installed'
STUB
cat >"$stubs/cmake" <<'STUB'
#!/bin/sh
exit 0
STUB
# The package of one program, hardened and stripped as Debian builds them, with its manual page,
# copyright and changelog; lintian finds nothing else in it.
cat >"$stubs/cpack" <<STUB
#!/bin/bash
set -e
root=\$(mktemp -d)
trap 'rm -rf "\$root"' EXIT
mkdir -p "\$root/DEBIAN" "\$root/usr/bin" "\$root/usr/share/man/man1" \
    "\$root/usr/share/doc/kx-probe" "\$root/usr/share/lintian/overrides"
gcc -O2 -fstack-protector-strong -D_FORTIFY_SOURCE=2 -fPIE -pie -Wl,-z,relro,-z,now \
    -o "\$root/usr/bin/kx-probe" "$tree/app/probe.c"
strip --remove-section=.comment --remove-section=.note "\$root/usr/bin/kx-probe"
printf '.TH KX-PROBE 1\n.SH NAME\nkx-probe \\\\- says whether the panel answered\n' |
    gzip -9n >"\$root/usr/share/man/man1/kx-probe.1.gz"
cat >"\$root/usr/share/doc/kx-probe/copyright" <<'TEXT'
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: kx-probe

Files: *
Copyright: 2026 Kanterix developers
License: GPL-2+
 On Debian systems the full text of the license is in
 /usr/share/common-licenses/GPL-2.
TEXT
printf 'kx-probe (1.0.0-1) stable; urgency=medium\n\n  * A stand-in package.\n\n -- %s  %s\n' \
    "Kanterix developers <kanterix@example.org>" "Sun, 13 Dec 2026 10:51:57 +0000" |
    gzip -9n >"\$root/usr/share/doc/kx-probe/changelog.Debian.gz"
echo "kx-probe: initial-upload-closes-no-bugs [usr/share/doc/kx-probe/changelog.Debian.gz:1]" \
    >"\$root/usr/share/lintian/overrides/kx-probe"
cat >"\$root/DEBIAN/control" <<TEXT
Package: kx-probe
Version: 1.0.0-1
Architecture: amd64
Maintainer: Kanterix developers <kanterix@example.org>
Installed-Size: \$(du -sk "\$root/usr" | cut -f1)
Depends: libc6 (>= 2.34)
Section: utils
Priority: optional
Description: stand-in program of a packaging test
 Says whether the panel answered; made by a test of the
 package check.
TEXT
(cd "\$root" && find usr -type f -exec md5sum {} + >DEBIAN/md5sums)
chmod -R go-w "\$root"
dpkg-deb --root-owner-group -Zxz --build "\$root" kx-probe_1.0.0-1_amd64.deb >/dev/null
STUB
chmod 755 "$stubs"/*

# $1 name of the run: ./dev package in the stand-in checkout; its status.
package() {
    local status=0
    (cd "$tree" && env PATH="$stubs:/usr/sbin:/usr/bin:/sbin:/bin" timeout 500 ./dev package \
        >"$work/$1.out" 2>&1) || status=$?
    echo $status
}

# Bytes in the machine code that spell "ouput" as a run of their own: a number, in no text. And
# a megabyte of texts in the initialised data, after the read-only ones: a program's texts are
# many, and a reader of them that stops at the first word found leaves their writer writing.
chance='
#include <stdint.h>
#include <stdio.h>
static void chance(void) {
    volatile uint64_t number = 0x000000747570756fULL;
    printf("%llu\n", (unsigned long long)number);
}
#define T1 "The panel answered the call of the program in time. "
#define T2 T1 T1 T1 T1 T1 T1 T1 T1 T1 T1 T1 T1 T1 T1 T1 T1
#define T3 T2 T2 T2 T2 T2 T2 T2 T2 T2 T2 T2 T2 T2 T2 T2 T2
#define T4 T3 T3 T3 T3 T3 T3 T3 T3 T3 T3 T3 T3 T3 T3 T3 T3
static char many[] = T4 T4 T4 T4 T4;
static void texts(void) {
    many[0] = (char)getchar();
    puts(many);
}'

# ---- Only bytes of the machine code that spell a misspelt word: the package passes.
cat >"$tree/app/probe.c" <<PROBE
$chance
int main(int argc, char** argv) {
    (void)argv;
    if (argc > 1)
        chance();
    if (argc > 2)
        texts();
    return 0;
}
PROBE
status=$(package chance)
[ "$status" = 0 ] || fail "a word spelt only by machine code" "status $status" "$work/chance.out"
grep -q '"ouput" is read in .* machine code .*: left' "$work/chance.out" ||
    fail "a word spelt only by machine code" "lintian's tag was not met, or not left" \
        "$work/chance.out"

# ---- Misspelt words in the program's texts: each counts, and the package fails.
cat >"$tree/app/probe.c" <<PROBE
#include <string.h>
#include <unistd.h>
$chance
int main(int argc, char** argv) {
    (void)argv;
    if (argc > 1) {
        puts("The panel's reply was allready read.");
        puts("This allows to read the panel again.");
        // Short enough to be moved into place as one number: only in the machine code.
        char folded[8] = "recieve";
        (void)!write(1, folded, strlen(folded));
        chance();
    }
    if (argc > 2)
        texts();
    return 0;
}
PROBE
status=$(package misspelt)
[ "$status" != 0 ] || fail "misspelt texts" "the package passed" "$work/misspelt.out"
for word in allready recieve '"allows to"'; do
    grep -q "spelling-error-in-binary $word " "$work/misspelt.out" ||
        fail "misspelt texts" "lintian did not tag $word (the stand-in program changed?)" \
            "$work/misspelt.out"
    first=${word//\"/}
    ! grep ': left$' "$work/misspelt.out" | grep -q "${first%% *}" ||
        fail "misspelt texts" "$word was left as bytes of the machine code" "$work/misspelt.out"
done
grep -q '"ouput" is read in .*: left' "$work/misspelt.out" ||
    fail "misspelt texts" "the bytes of the machine code were not left" "$work/misspelt.out"

[ $failed -eq 0 ] || exit 1
echo "dev_package: misspelt texts fail the package (in data, folded into code, as a phrase);" \
    "bytes of the machine code alone do not"
