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

all="$scratch/all"
trace="$all/Application Data/lumentarvio/brelo"
mkdir -p "$all/lumentarvio/brelo" "$trace" "$scratch/user"
printf '[DIR]\r\nDirEXE=C:\\Brelo\r\n[CONFIG]\r\nNbCanaux=1\r\n[Canal1]\r\nTcanal=3\r\nIndex=1\r\nProtocole=4\r\nTconnexion=2\r\nNbPAD=1\r\n[Protocole4]\r\nNomLib=brlx25.dll\r\n[Canal1.PAD1]\r\nPAD=5\r\nNbLAD=1\r\n[Canal1.PAD1.LAD1]\r\nLAD=6\r\nNomLAD=AUTOM01\r\nNbAlias=1\r\nNomAlias1=PRESSE1\r\n' \
    > "$all/lumentarvio/brelo/brelo.ini"
configure() {
    cat > "$trace/log4crc.xml" <<XML
<?xml version="1.0" encoding="ISO-8859-1"?>
<log4c version="1.2.1">
  <config>
    <nbmaxfile>9</nbmaxfile>
    <filesize>$1</filesize>
  </config>
  <category name="TUXAN" priority="debug" appender="%ALLUSERSPROFILE%\Application Data\lumentarvio\brelo\tuxan.log"/>
  <appender name="%ALLUSERSPROFILE%\Application Data\lumentarvio\brelo\tuxan.log" type="stream" layout="dated"/>
  <layout name="dated" type="dated"/>
</log4c>
XML
}
windows() { printf 'Z:%s' "$1" | tr / '\\'; }
repeated() {
    i=0
    while [ "$i" -lt "$1" ]; do printf ' LitNombreResources'; i=$((i + 1)); done
}
native_run() {
    ALLUSERSPROFILE="$all" USERPROFILE="$scratch/user" "$native_host" "$native_library" "$@"
}
# Wine sets the profile variables of a program started from Unix: set
# through cmd, which then starts the host.
wine_run() {
    wine cmd /c "set ALLUSERSPROFILE=$(windows "$all")&&set USERPROFILE=$(windows "$scratch/user")&&$(windows "$wine_host") $(windows "$wine_library") $*"
}

# The lines of one call, and its bytes.
configure 0
native_run LitNombreResources > /dev/null
per_call=$(tr -cd '\n' < "$trace/tuxan.log" | wc -c)
call_bytes=$(wc -c < "$trace/tuxan.log")
rm -f "$trace/tuxan.log"

# Both hosts start their calls together once both have started.
native_calls=1500 wine_calls=120
configure $(((native_calls + wine_calls) * call_bytes / 7))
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
