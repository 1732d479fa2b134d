#!/usr/bin/env bash
# configure_in_named_folders.sh <source folder> <cmake>
# Copies the sources into two folders, a plain one and one under folders named tests, testing,
# printing, widgets and tools, configures both, and compares what each target compiles; then
# builds the bottom library in the named folder.
set -euo pipefail
source=$(cd "$1" && pwd)
cmake=$2

work=$(mktemp -d "${TMPDIR:-/tmp}/kx-folders.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
    echo "source_folders: FAILED: $*" >&2
    exit 1
}

plain=$work/plain/kx
named=$work/tests/testing/printing/widgets/tools/kx
for dir in "$plain" "$named"; do
    mkdir -p "$dir"
    tar -C "$source" --exclude='./build*' --exclude='./.git' -cf - . | tar -C "$dir" -xf -
done

# What each target compiles, as paths within the build and source folders: the objects, and the
# sources each batch of a unity build includes.
compiled() { # $1 source folder
    local build=$1/build
    sed -n 's/^build \([^:]*\.o\): .*/\1/p' "$build/build.ninja"
    (cd "$build" && find . -path '*/Unity/*.cxx' | while read -r batch; do
        sed -n "s|^#include \"$1/\(.*\)\"|${batch#./}: \1|p" "$batch"
    done)
}
for dir in "$plain" "$named"; do
    "$cmake" -S "$dir" -B "$dir/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DKX_TEST_SET=ALL -DKX_BENCH=OFF >"$dir.configure.log" 2>&1 ||
        { tail -30 "$dir.configure.log" >&2; fail "configure in $dir"; }
    compiled "$dir" | sort >"$dir.compiled"
done
grep -q ': classlib/canvas/canvas.cpp$' "$plain.compiled" ||
    fail "the plain configuration compiles no canvas source into the class library"
if ! diff -u "$plain.compiled" "$named.compiled" >"$work/compiled.diff"; then
    head -40 "$work/compiled.diff" >&2
    fail "the targets compile other sources under $named"
fi
"$cmake" --build "$named/build" --parallel "${KX_JOBS:-2}" --target kx_platform \
    >"$work/build.log" 2>&1 ||
    { tail -30 "$work/build.log" >&2; fail "building the platform library under $named"; }
echo "source_folders: $(wc -l <"$plain.compiled") objects and batched sources, the same in both folders"
