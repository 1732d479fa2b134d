#!/usr/bin/env bash
# cache_across_folders.sh <source folder> <cmake>
# Copies the sources into two folders whose paths hold a space and an umlaut (as CI's clone
# does), and builds the bottom library in each with clang through one compiler cache of the
# test's own, as the sanitizer configuration builds: the second copy compiles nothing again. Its
# unity batch includes its sources by absolute path, and is looked up by its preprocessed text.
set -euo pipefail
source=$(cd "$1" && pwd)
cmake=$2
if ! command -v clang++ >/dev/null || ! command -v ccache >/dev/null; then
    echo "cache_across_folders: needs clang and ccache (./dev test --sanitize installs them)"
    exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/kx-cache.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
    echo "cache_across_folders: FAILED: $*" >&2
    exit 1
}
# The cache's settings are the test's alone.
unset $(compgen -e | grep '^CCACHE_' || true)
export CCACHE_DIR=$work/cache

first="$work/Prüfung Süd/kx"
second="$work/zweite Prüfung/Süd/kx"
for dir in "$first" "$second"; do
    mkdir -p "$dir"
    tar -C "$source" --exclude='./build*' --exclude='./.git' -cf - . | tar -C "$dir" -xf -
done
# $1 folder: the counters of the cache's answers while the library was built there
built() {
    "$cmake" -S "$1" -B "$1/build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_BUILD_TYPE=Debug -DKX_TEST_SET=NONE -DKX_BENCH=OFF -DKX_UNITY_BATCH_SIZE=0 \
        -DKX_COMPILER_CACHE="$(command -v ccache)" >"$work/configure.log" 2>&1 ||
        { tail -30 "$work/configure.log" >&2; fail "configure in $1"; }
    ccache -z >/dev/null
    "$cmake" --build "$1/build" --parallel "${KX_JOBS:-2}" --target kx_platform \
        >"$work/build.log" 2>&1 ||
        { tail -30 "$work/build.log" >&2; fail "building the platform library in $1"; }
    ccache --print-stats | awk '{ n[$1] = $2 } END {
        print n["direct_cache_hit"] + n["preprocessed_cache_hit"], n["cache_miss"] + 0 }'
}
read -r hits misses < <(built "$first")
[ "$hits" -eq 0 ] && [ "$misses" -gt 0 ] || fail "the first folder's build met a cache that was not empty"
read -r hits misses < <(built "$second")
[ "$misses" -eq 0 ] ||
    fail "$misses of $((hits + misses)) compiles in $second missed what $first compiled"
echo "cache_across_folders: $hits compiles in the second folder answered from the first's"
