#!/bin/sh
# Runs a Windows program under Wine, quietly and without the Mono/Gecko installers.
export WINEDEBUG=-all
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree=;mshtml=}"
exec wine "$@"
