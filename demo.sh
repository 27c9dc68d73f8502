#!/usr/bin/env bash
# Builds the Linux library and the tuxan tool, then shows examples/brelo.ini
# (or the brelo.ini given as the first argument) as every calling module sees
# it, traced with examples/log4crc.xml, followed by the trace that run produced.
set -euo pipefail
cd "$(dirname "$0")"
ini=${1:-examples/brelo.ini}
cmake --preset linux >/dev/null
cmake --build --preset linux --target tuxan >/dev/null
build/linux/tuxan show --ini "$ini" --log-config examples/log4crc.xml
