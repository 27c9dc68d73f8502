#!/usr/bin/env bash
# The traces of a machine reach a central rsyslog through the configuration
# and rulebase of tools/rsyslog/: two rsyslog instances on localhost, the
# machine's (its file input on the trace) and the centre's (TCP, the
# normaliser), each unprivileged with a private work directory; the library
# traces through rotations (the Linux build, or the DLL under Wine); then
# every line of the trace and its backups is at the centre once, whole, with
# its fields as the line says them, the machine's name and its accents.
# Usage: rsyslog_test.sh RSYSLOGD SOURCE HOST LIBRARY [win64]
set -euo pipefail
rsyslogd=$1 source=$2 host=$3 library=$4 win64=${5:-}

fail() { echo "FAIL: $*" >&2; exit 1; }

scratch=$(mktemp -d)
stop() {
    for pid in "$scratch"/*/rsyslogd.pid; do
        [ -f "$pid" ] && kill "$(cat "$pid")" 2>/dev/null || true
    done
    sleep 0.2
}
trap 'stop; [ -n "${TUXAN_KEEP_SCRATCH:-}" ] || rm -rf "$scratch"' EXIT

# rsyslog runs as an unprivileged user: as root, as nobody, in folders of its own.
as_rsyslog=()
if [ "$(id -u)" -eq 0 ]; then
    as_rsyslog=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
mkdir -p "$scratch/centre" "$scratch/machine"
[ ${#as_rsyslog[@]} -eq 0 ] || chown nobody:nogroup "$scratch" "$scratch/centre" "$scratch/machine"

# The machine-wide location, its brelo.ini and a log4crc.xml that rotates
# every 40 KB into up to nine backups.
root=$scratch/allusers
trace="$root/Application Data/lumentarvio/brelo"
mkdir -p "$root/lumentarvio/brelo" "$trace"
cp "$source/examples/brelo.ini" "$root/lumentarvio/brelo/brelo.ini"
sed -e 's|<filesize>1000000</filesize>|<filesize>40000</filesize>|' -e 's|<nbmaxfile>3</nbmaxfile>|<nbmaxfile>9</nbmaxfile>|' \
    "$source/examples/log4crc.xml" >"$trace/log4crc.xml"
chmod -R a+rX "$root"

start() { # NAME CONFIG VARIABLE=VALUE...
    local name=$1 config=$2
    shift 2
    env "$@" "${as_rsyslog[@]}" "$rsyslogd" -n -f "$config" -i "$scratch/$name/rsyslogd.pid" \
        >"$scratch/$name/out.txt" 2>&1 &
}

cat >"$scratch/centre/rsyslog.conf" <<EOF
global(workDirectory="$scratch/centre")
include(file="$source/tools/rsyslog/tuxanw64-centre.conf")
EOF
start centre "$scratch/centre/rsyslog.conf" TUXAN_LISTEN_PORT=0 TUXAN_LISTEN_PORT_FILE="$scratch/centre/port" \
    TUXAN_RULEBASE="$source/tools/rsyslog/tuxanw64.rb" TUXAN_RECORDS="$scratch/centre/records.json"
for _ in $(seq 100); do [ -s "$scratch/centre/port" ] && break; sleep 0.1; done
[ -s "$scratch/centre/port" ] || { cat "$scratch/centre/out.txt"; fail "the centre does not listen"; }

cat >"$scratch/machine/rsyslog.conf" <<EOF
global(workDirectory="$scratch/machine" localHostname="machine-a")
include(file="$source/tools/rsyslog/tuxanw64-machine.conf")
EOF
start machine "$scratch/machine/rsyslog.conf" TUXAN_TRACE="$trace/tuxan.log" TUXAN_CENTRE=127.0.0.1 \
    TUXAN_CENTRE_PORT="$(cat "$scratch/centre/port")"
sleep 1

# The library traces: processes one after another, each reading the whole
# configuration, so that the trace rotates on the way.
calls="LitNombreResources LitTableResources=1530 LitCheminExe LitNombreProtocoles LitTableProtocoles=786 LitConfigSection"
for _ in 1 2 3; do
    if [ -n "$win64" ]; then
        # Wine sets ALLUSERSPROFILE itself: given through cmd (no blanks in these paths).
        # shellcheck disable=SC2086
        WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml=" \
            wine cmd /c "set ALLUSERSPROFILE=Z:${root//\//\\}&& Z:${host//\//\\} Z:${library//\//\\} $calls" >/dev/null
    else
        # shellcheck disable=SC2086
        ALLUSERSPROFILE=$root USERPROFILE=$root "$host" "$library" $calls >/dev/null; sleep 1
    fi
done
chmod -R a+rX "$trace"
ls "$trace"/tuxan1.bak >/dev/null 2>&1 || fail "the trace did not rotate"
[ ! -e "$trace/tuxan9.bak" ] || fail "the trace rotated past its last backup: lines are gone before the test reads them"

# The lines written, oldest backup first, without their line ends.
for number in 9 8 7 6 5 4 3 2 1; do
    [ ! -f "$trace/tuxan$number.bak" ] || cat "$trace/tuxan$number.bak"
done >"$scratch/written"
cat "$trace/tuxan.log" >>"$scratch/written"
tr -d '\r' <"$scratch/written" | sort >"$scratch/expected"
expected=$(wc -l <"$scratch/expected")
[ "$expected" -gt 100 ] || fail "only $expected lines traced"

for _ in $(seq 300); do
    [ -f "$scratch/centre/records.json" ] && [ "$(wc -l <"$scratch/centre/records.json")" -ge "$expected" ] && break
    sleep 0.1
done
sleep 0.5 # anything more would be a line twice
stop

# Each record read independently of rsyslog: its line, and its fields against
# what the line says. The records hold the trace's bytes, Windows-1252.
python3 - "$scratch/centre/records.json" "$scratch/got" <<'EOF' || fail "records at the centre differ from their lines"
import json, re, sys
layout = re.compile(r"\[([0-9A-F]+):([0-9A-F]+)\] (\d\d)/(\d\d)/(\d{4}) (\d\d:\d\d:\d\d\.\d{3}) ([A-Z]+) +(\S+) +(.*)$")
accents = set()
with open(sys.argv[1], encoding="cp1252") as records, open(sys.argv[2], "w", encoding="cp1252", newline="\n") as got:
    for number, text in enumerate(records, 1):
        record = json.loads(text)
        line = record["line"]
        got.write(line + "\n")
        match = layout.match(line)
        assert match, f"record {number}: not a trace line: {line!r}"
        pid, tid, day, month, year, clock, level, category, message = match.groups()
        wanted = {"machine": "machine-a", "pid": pid, "tid": tid, "time": f"{year}-{month}-{day}T{clock}",
                  "level": level, "category": category, "message": message.lstrip(" \t")}
        for field, value in wanted.items():
            assert record[field] == value, f"record {number}: {field} is {record[field]!r}, the line says {value!r}"
        accents.update(word for word in ("détection", "Durée") if word in message)
assert accents == {"détection", "Durée"}, f"accents seen: {accents}"
EOF
sort "$scratch/got" >"$scratch/received"
diff "$scratch/expected" "$scratch/received" >"$scratch/diff" ||
    { head -20 "$scratch/diff"; fail "the centre has other lines than the trace (< missing, > extra or twice)"; }
echo "$expected lines of $(ls "$trace" | grep -c 'tuxan') files at the centre, each once, whole, with its fields"
