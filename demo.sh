#!/usr/bin/env bash
# Builds the Linux library and the tuxan tool, then shows examples/brelo.ini
# (or the brelo.ini given as the first argument) as every calling module sees
# it, traced with examples/log4crc.xml, followed by the trace that run produced.
set -euo pipefail
# A FILE given relative to the caller's directory is resolved before moving to the tree.
ini=$(realpath -- "${1:-$(dirname "$0")/examples/brelo.ini}")
cd "$(dirname "$0")"
cmake --preset linux >/dev/null
cmake --build --preset linux --target tuxan >/dev/null
build/linux/tuxan show --ini "$ini" --log-config examples/log4crc.xml
