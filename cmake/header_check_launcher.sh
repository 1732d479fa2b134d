#!/usr/bin/env bash
# header_check_launcher.sh <prefix> <marker> [<prefix> <marker>...] -- <compiler> <arguments...>
#
# Compiles a header check's source (one #include of the header checked) with the first
# precompiled prefix whose marker file the header reaches through its own includes, and without
# any when it reaches none. A prefix then holds only what the header would include anyway (parsed
# ahead of time once for all the headers): an include the header lacks still fails its check.
# The preprocessor, a tenth of a parse, tells which files the header reaches.
set -u
prefixes=()
markers=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    prefixes+=("$1")
    markers+=("$2")
    shift 2
done
shift
command=("$@")

preprocess=()
skip=0
for argument in "${command[@]}"; do
    if [ $skip -eq 1 ]; then
        skip=0
        continue
    fi
    case "$argument" in
    -o | -MF | -MT | -MQ) skip=1 ;;
    -c | -MD | -MMD) ;;
    *) preprocess+=("$argument") ;;
    esac
done
# A header that does not even preprocess is told by the compile itself.
reached=$("${preprocess[@]}" -E -H -o /dev/null 2>&1) || exec "${command[@]}"
for i in "${!markers[@]}"; do
    if awk -v tail="/${markers[$i]}" '
        /^\.+ / && substr($0, length($0) - length(tail) + 1) == tail { found = 1; exit }
        END { exit !found }' <<<"$reached"; then
        exec "${command[0]}" -Winvalid-pch -include "${prefixes[$i]}" "${command[@]:1}"
    fi
done
exec "${command[@]}"
