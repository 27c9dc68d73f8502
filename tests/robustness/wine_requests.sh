#!/bin/sh
# The Wine server requests a trace line costs, in every Wine process (the
# host and the services it wakes): a private copy of the Wine prefix gets its
# own wineserver, which logs every request.
# The host makes the same calls twice, tracing at ERROR (every line filtered
# out) and at DEBUG; the difference in requests over the lines written is
# the cost of a line.
#
#   wine_requests.sh <tuxan_host.exe> <TUXANW64.dll> <most requests a line may make>
set -eu
host=$1 library=$2 most=$3
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tuxan-requests-XXXXXX")
cleanup() {
    WINEPREFIX="$scratch/prefix" wineserver -k 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$scratch"
}
[ -n "${TUXAN_KEEP:-}" ] || trap cleanup EXIT # TUXAN_KEEP: left for a look
# Other programs may be making and removing temporary files in the prefix
# meanwhile: what vanished is not needed, what the server needs is checked.
cp -a "${WINEPREFIX:-$HOME/.wine}" "$scratch/prefix" 2>/dev/null || true
rm -rf "$scratch/prefix"/drive_c/users/*/Temp/* 2>/dev/null || true
if [ ! -f "$scratch/prefix/system.reg" ]; then
    echo "no Wine prefix to copy" >&2
    exit 1
fi
export WINEPREFIX="$scratch/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml="

. "$(dirname "$0")/tree.sh"
lay_tree "$scratch"
configure() { configure_trace "$1" 9 100000000; }
# Wine sets the profile variables of a program started from Unix: set
# through cmd, which then starts the host.
profiles="set ALLUSERSPROFILE=$(windows "$all")&&set USERPROFILE=$(windows "$user")"
case $host in /*) ;; *) host="$PWD/$host" ;; esac
case $library in /*) ;; *) library="$PWD/$library" ;; esac

lines() { if [ -f "$trace/tuxan.log" ]; then tr -cd '\n' < "$trace/tuxan.log" | wc -c; else echo 0; fi; }
# The requests of one run of the host making $1 calls, under a server of its
# own whose log is complete once it has ended.
run() {
    log="$scratch/server-$2.log"
    calls=""
    i=0
    while [ "$i" -lt "$1" ]; do calls="$calls LitNombreResources"; i=$((i + 1)); done
    wineserver -f -d2 2> "$log" &
    server=$!
    sleep 1
    wine cmd /c "$profiles&&$(windows "$host") $(windows "$library")$calls" > /dev/null
    wineserver -k 2>/dev/null || true
    wait "$server" 2>/dev/null || true
    # A request is logged as "<client>: <name>( <fields> )", its reply as
    # "<client>: <name>() = <status> { ... }".
    grep '^[0-9a-f]\{4\}: [a-z_]*(' "$log" | grep -vc ') = ' || true
}
configure error
run 1 first > /dev/null # the prefix's first start-up, not counted
filtered=$(run 20 error)
before=$(lines)
configure debug
traced=$(run 20 debug)
extra=$((traced - filtered))
written=$(( $(lines) - before ))
if [ "$written" -le 0 ]; then
    echo "no trace lines were written" >&2
    exit 1
fi
per=$(awk -v r="$extra" -v l="$written" 'BEGIN { printf "%.2f", r / l }')
echo "20 calls at DEBUG against ERROR: $written trace lines, $extra Wine server requests more, $per a line (at most $most)"
if ! awk -v r="$extra" -v l="$written" -v m="$most" 'BEGIN { exit !(r / l <= m) }'; then
    # Which requests the lines added, most first.
    names() { grep -v ') = ' "$1" | sed -n 's/^[0-9a-f]\{4\}: \([a-z_]*\)(.*/\1/p' | sort | uniq -c; }
    names "$scratch/server-error.log" > "$scratch/error.count"
    names "$scratch/server-debug.log" > "$scratch/debug.count"
    awk 'NR == FNR { before[$2] = $1; next } { print $1 - before[$2], $2 }' \
        "$scratch/error.count" "$scratch/debug.count" | sort -rn | head -15
    exit 1
fi
