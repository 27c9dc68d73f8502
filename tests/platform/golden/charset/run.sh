#!/bin/sh
# Rebuild the probe, answer cases.tsv again and make the code page table
# again; compare both with the files here.
# Needs x86_64-w64-mingw32-gcc and wine.  Writes only into a fresh temporary directory.
set -e
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
cd "$(dirname "$0")"
x86_64-w64-mingw32-gcc -O0 -Wall -o "$T/probe_charset.exe" probe_charset.c
WINEDEBUG=-all wine "$T/probe_charset.exe" cases.tsv "$(WINEDEBUG=-all winepath -w "$T")"
status=0
for f in cp1252.tsv expected.tsv; do
    if cmp -s "$f" "$T/$f"; then
        echo "$f reproduced"
    else
        echo "differences ($f vs this run):"
        diff "$f" "$T/$f" | head -40
        status=1
    fi
done
exit $status
