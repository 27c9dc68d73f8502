#!/usr/bin/env bash
# lnav, headless, reads the trace with the format tools/lnav/tuxanw64_log.json:
# the format passes lnav's own check (its sample lines included), and every
# line of each trace given is one message of the format with its ids, time
# to the millisecond, level and category. With lnav-levels.log, each
# priority name has its lnav level and the message is cut where the layout
# put it. With TUXAN set to the tool, the lines that `tuxan log --lines`
# converts to UTF-8 show the trace's accents ("détection", "Durée") in lnav,
# where the raw Windows-1252 bytes do not.
# Usage: [TUXAN=tuxan] lnav_test.sh LNAV FORMAT TRACE...
set -euo pipefail
lnav=$1 format=$2
shift 2

fail() { echo "FAIL: $*" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/config/formats/tuxanw64"
cp "$format" "$scratch/config/formats/tuxanw64/"
# lnav's own configuration and state stay in the scratch folder; local time is UTC.
export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/home/.config TZ=UTC
run() { "$lnav" -I "$scratch/config" "$@"; }

run -C "$@" >"$scratch/check.txt" 2>&1 || { cat "$scratch/check.txt"; fail "lnav refuses the format"; }

# What each line says, read independently of lnav: line number (from 0),
# "yyyy-mm-dd hh:mm:ss.mmm", level, pid, tid, category.
expected() {
    LC_ALL=C awk '
        BEGIN {
            split("FATAL fatal ALERT critical CRIT critical ERROR error WARN warning NOTICE notice " \
                  "INFO info DEBUG debug TRACE trace NOTSET trace UNKNOWN trace", pairs, " ")
            for (i = 1; i in pairs; i += 2) level[pairs[i]] = pairs[i + 1]
        }
        {
            sub(/\r$/, "")
            if (!match($0, /^\[[0-9A-F]+:[0-9A-F]+\] /)) { print NR - 1 ",foreign"; next }
            ids = substr($0, 2, RLENGTH - 3); split(ids, id, ":")
            rest = substr($0, RLENGTH + 1)
            stamp = substr(rest, 7, 4) "-" substr(rest, 4, 2) "-" substr(rest, 1, 2) " " substr(rest, 12, 12)
            split(substr(rest, 25), words, " ")
            print NR - 1 "," stamp "," level[words[1]] "," id[1] "," id[2] "," words[2]
        }' "$1"
}

for trace in "$@"; do
    name=$(basename "$trace")
    lines=$(LC_ALL=C awk 'END { print NR }' "$trace")
    [ "$lines" -gt 0 ] || fail "$name is empty"
    run -n -c ';SELECT log_line, log_time, log_level, pid, tid, category FROM tuxanw64_log ORDER BY log_line' \
        -c ':write-csv-to -' "$trace" >"$scratch/got.csv" 2>"$scratch/lnav.err" ||
        { cat "$scratch/lnav.err"; fail "lnav failed on $name"; }
    tail -n +2 "$scratch/got.csv" | tr -d '\r' >"$scratch/got"
    expected "$trace" >"$scratch/expected"
    diff "$scratch/expected" "$scratch/got" >"$scratch/diff" ||
        { head -40 "$scratch/diff"; fail "$name: lnav reads other lines, times or levels (< expected, > lnav)"; }
    echo "$name: $lines lines, each a tuxanw64_log message with its time and level"

    if [ "$name" = lnav-levels.log ]; then
        # The message begins after the category's field and its blank, whatever
        # the category's length and the body's first characters; no CR is left.
        run -n -c ";SELECT log_line, '<' || log_body || '>' FROM tuxanw64_log WHERE log_line >= 11" \
            -c ':write-csv-to -' "$trace" | tail -n +2 | tr -d '\r' >"$scratch/bodies"
        printf '%s\n' '11,<pushed to the right>' '12,<  indented by blanks: value a\x0Ab>' \
            '13,<[LitNombreResources] => IN>' >"$scratch/expected-bodies"
        diff "$scratch/expected-bodies" "$scratch/bodies" || fail "$name: messages cut elsewhere"
    fi
done

if [ -n "${TUXAN:-}" ]; then
    "$TUXAN" log --lines "$1" >"$scratch/converted.log"
    run -n -c ";SELECT log_body FROM tuxanw64_log WHERE log_body LIKE '%tempo de retry%'" -c ':write-csv-to -' \
        "$scratch/converted.log" | tail -n +2 | tr -d '\r' >"$scratch/accents"
    for word in détection Durée; do
        grep -q "$word" "$scratch/accents" || { cat "$scratch/accents"; fail "lnav does not show \"$word\" in the converted lines"; }
    done
    echo "$(basename "$1") through tuxan log --lines: lnav shows détection and Durée"
fi
