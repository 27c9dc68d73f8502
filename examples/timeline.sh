#!/bin/sh
# Draws examples/tuxan-log.svg again: twelve processes of the Linux build,
# started four at a time, each making ten calls at DEBUG, with a rotation on
# the way (one process asks LitTableProtocoles for 3 000 bytes, another calls
# DonneNombreRessources with a null pointer; the others ask for the exact sizes
# of examples/brelo.ini).
#
#   examples/timeline.sh [build folder, default build/linux]
set -eu
cd "$(dirname "$0")/.."
build=${1:-build/linux}
root=$(mktemp -d "${TMPDIR:-/tmp}/tuxan-timeline-XXXXXX")
trap 'rm -rf "$root"' EXIT
trace="$root/Application Data/lumentarvio/brelo"
mkdir -p "$root/lumentarvio/brelo" "$trace"
cp examples/brelo.ini "$root/lumentarvio/brelo/brelo.ini"
sed 's|<filesize>1000000</filesize>|<filesize>500000</filesize>|' examples/log4crc.xml > "$trace/log4crc.xml"
# The ten calls of process $1 of 12.
calls() {
    protocols=786 count=""
    [ "$1" -ne 2 ] || protocols=3000
    [ "$1" -ne 7 ] || count="=null"
    echo "LitNombreResources LitTableResources=1530 LitCheminExe LitNombreProtocoles" \
         "LitTableProtocoles=$protocols Bri_LireVersion LitConfigSection DonneNombreRessources$count" \
         "DonneTableRessources=256 LitNombreResources"
}
for batch in 0 1 2; do
    for p in 1 2 3 4; do
        # shellcheck disable=SC2046
        ALLUSERSPROFILE="$root" USERPROFILE="$root" \
            "$build/tests/common/tuxan_host" "$build/libTUXANW64.so" $(calls $((batch * 4 + p))) > /dev/null &
    done
    wait
    sleep 0.3
done
ALLUSERSPROFILE="$root" "$build/tuxan" --root "$root" log --svg examples/tuxan-log.svg
