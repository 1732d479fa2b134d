#!/usr/bin/env bash
# Side check of the leak catcher: the same lost memory seen twice, by the sanitizers' leak
# checker (the leak demo of the sanitizer build, which has no catcher) and by the catcher (the
# fault demonstration's "leak" case, whose report goes to its log). Prints the leak sites of each
# (size, count, creating routine and line) and their differences. Not a gate: it always ends
# with 0. Needs build-sanitize/ and build/ made by ./dev test --sanitize and ./dev test [--hooks].
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
lsan_demo=$top/build-sanitize/tests/faultdemo/kx_leakdemo
catcher_demo=$top/build/tests/faultdemo/kx_faultdemo
for program in "$lsan_demo" "$catcher_demo"; do
    if [ ! -x "$program" ]; then
        echo "leak side check: $program is not built; skipped"
        exit 0
    fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The leak checker: "Direct leak of N byte(s) in M object(s) allocated from:", then the frames;
# the creating routine is the first frame outside operator new.
ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=print_suppressions=0 "$lsan_demo" 2>"$work/lsan.txt" >/dev/null
awk '
    /(Direct|Indirect) leak of/ { size = $4; count = $7; kind = $1; want = 1; next }
    want && /^ *#[0-9]+ / && !/operator new/ {
        routine = $0
        sub(/^ *#[0-9]+ 0x[0-9a-f]+ in /, "", routine); sub(/\(.*$/, "", routine)
        n = split($NF, place, ":")
        printf "%s %s %s:%s %s\n", size, count, routine, (n >= 2 ? place[2] : "?"), tolower(kind)
        want = 0
    }
' "$work/lsan.txt" | sort >"$work/lsan.sites"

# The catcher: each "+Memory Leak: Type=...; Total size=N; Count=M" row, then its first entry
# (address|module|unit|class|routine|line[offset]).
QT_QPA_PLATFORM=offscreen KX_FAULTDEMO_OUTPUT="$work" KX_DIALOG_RECORD="$work/dialogs.txt" \
    "$catcher_demo" leak >/dev/null 2>&1
tr -d '\r' <"$work/kx_faultdemo.mhf" 2>/dev/null | awk -F'|' '
    /\+Memory Leak: Type=/ {
        text = $2
        size = text; sub(/.*Total size=/, "", size); sub(/;.*/, "", size)
        count = text; sub(/.*Count=/, "", count); sub(/ .*/, "", count)
        type = text; sub(/.*Type=/, "", type); sub(/;.*/, "", type)
        want = 1; next
    }
    want && /^\|[0-9A-F]+\|/ {
        routine = $6; gsub(/ /, "", routine)
        owner = $5; gsub(/ /, "", owner)
        line = $7; sub(/\[.*/, "", line); gsub(/ /, "", line)
        printf "%s %s %s %s\n", size, count, (owner == "" ? "" : owner "::") routine ":" line, type
        want = 0
    }
' | sort >"$work/catcher.sites"

echo "== leak sites by the sanitizers' leak checker (size count routine:line kind)"
cat "$work/lsan.sites"
echo "== leak sites by the leak catcher (size count routine:line class)"
cat "$work/catcher.sites"
echo "== differences (size, count and place)"
diff <(cut -d' ' -f1-3 "$work/lsan.sites") <(cut -d' ' -f1-3 "$work/catcher.sites") || true
exit 0
