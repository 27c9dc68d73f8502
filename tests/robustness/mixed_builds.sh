#!/bin/sh
# One trace file written at once by the two builds: a Windows host under Wine
# and a native Linux host, tracing at DEBUG with rotation on. Every line of
# both is there, whole, across the file and its backups: the Linux build's
# appends and rotations take the same record locks as the Wine server takes
# for the Windows build's byte-range locks. Needs a Linux build of the same
# tree; skipped (77) without one.
#
#   mixed_builds.sh <tuxan_host.exe> <TUXANW64.dll> <Linux build folder>
set -eu
wine_host=$1 wine_library=$2 native=$3
native_host="$native/tests/common/tuxan_host"
native_library=$(ls "$native"/libTUXANW64.so.* 2>/dev/null | head -n 1)
if [ ! -x "$native_host" ] || [ -z "$native_library" ]; then
    echo "no Linux build in $native: nothing to mix with"
    exit 77
fi
case $wine_host in /*) ;; *) wine_host="$PWD/$wine_host" ;; esac
case $wine_library in /*) ;; *) wine_library="$PWD/$wine_library" ;; esac
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml="
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tuxan-mixed-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

. "$(dirname "$0")/tree.sh"
lay_tree "$scratch"
repeated() {
    i=0
    while [ "$i" -lt "$1" ]; do printf ' LitNombreResources'; i=$((i + 1)); done
}
native_run() {
    ALLUSERSPROFILE="$all" USERPROFILE="$user" "$native_host" "$native_library" "$@"
}
# Wine sets the profile variables of a program started from Unix: set
# through cmd, which then starts the host.
wine_run() {
    wine cmd /c "set ALLUSERSPROFILE=$(windows "$all")&&set USERPROFILE=$(windows "$user")&&$(windows "$wine_host") $(windows "$wine_library") $*"
}

# The lines of one call, and its bytes.
configure_trace debug 9 0
native_run LitNombreResources > /dev/null
per_call=$(tr -cd '\n' < "$trace/tuxan.log" | wc -c)
call_bytes=$(wc -c < "$trace/tuxan.log")
rm -f "$trace/tuxan.log"

# Both hosts start their calls together once both have started.
native_calls=1500 wine_calls=120
configure_trace debug 9 $(((native_calls + wine_calls) * call_bytes / 7))
go="$scratch/go"
# shellcheck disable=SC2046 # the calls, one word each
native_run "await=$go" $(repeated "$native_calls") > "$scratch/native.out" 2> "$scratch/native.err" &
native_pid=$!
wine_run "await=$(windows "$go")" $(repeated "$wine_calls") > "$scratch/wine.out" 2> "$scratch/wine.err" &
wine_pid=$!
sleep 3
: > "$go"
status=0
wait "$native_pid" || status=1
wait "$wine_pid" || status=1
[ "$status" = 0 ] || { echo "a host failed"; head -c 400 "$scratch/native.err" "$scratch/wine.err"; exit 1; }

# Oldest first: backups 9 to 1, then the file itself. A whole line is
# "[PID:TID] dd/mm/yyyy hh:mm:ss.mmm PRIORITY TUXAN      body" ending in CR LF.
cd "$trace"
files=""
for n in 9 8 7 6 5 4 3 2 1; do
    [ -f "tuxan$n.bak" ] && files="$files tuxan$n.bak"
done
files="$files tuxan.log"
cat $files | awk -v per="$per_call" -v nc="$native_calls" -v wc="$wine_calls" -v backups="$(echo $files | wc -w)" '
    {
        if ($0 !~ /\r$/ || $0 !~ /^\[[0-9A-F]+:[0-9A-F]+\] [0-9][0-9]\/[0-9][0-9]\/[0-9][0-9][0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]\.[0-9][0-9][0-9] [A-Z]+ +TUXAN      /) {
            if (torn++ == 0) first = $0
            next
        }
        split($1, id, ":")
        count[id[1]]++
        if (id[1] != last) switches++
        last = id[1]
        whole++
    }
    END {
        expected = (nc + wc) * per
        processes = 0
        for (p in count) {
            processes++
            if (count[p] != nc * per && count[p] != wc * per) misplaced++
        }
        lost = expected > whole ? expected - whole : 0
        printf "two builds, one file: %d files, %d lines expected, %d whole, %d torn, %d lost, %d changes of writer\n", backups, expected, whole, torn, lost, switches
        if (torn) printf "first torn: %s\n", first
        exit !(torn == 0 && lost == 0 && processes == 2 && misplaced == 0 && backups >= 4 && switches > 100)
    }'
if grep -q TUXAN "$scratch/native.err" "$scratch/wine.err"; then
    grep -c TUXAN "$scratch/native.err" "$scratch/wine.err"
    echo "trace lines went to standard error"
    exit 1
fi
