#!/usr/bin/env bash
# preprocessed_paths.sh <preprocessor command...>
#
# Runs the preprocessor for the compiler cache (its prefix_command_cpp) and hands on its output
# (the file after -o, else the standard output) with the file names of the line markers as g++
# writes them. clang writes each byte of a name outside ASCII as an octal escape
# ("Pr\303\274fung S\303\274d"), which the cache does not take for a path below its base folder:
# every unity batch (which includes its sources by absolute path) of a checkout whose path holds
# an umlaut was then looked up by that checkout's path and missed in every other. Other escapes
# ("\\", "\"") stay as they are.
set -o pipefail
names='if (/^# \d+ "/) { s/\\(\\|[23][0-7][0-7])/$1 eq "\\" ? "\\\\" : chr(oct($1))/ge }'
output=""
previous=""
for a in "$@"; do
    [ "$previous" != -o ] || output=$a
    previous=$a
done
if [ -z "$output" ]; then
    "$@" | perl -pe "$names"
    exit
fi
"$@" || exit
perl -i -pe "$names" -- "$output"
