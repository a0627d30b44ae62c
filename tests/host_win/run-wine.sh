#!/usr/bin/env bash
# Runs one Windows test program in the prepared prefix and passes on its exit code.
set -uo pipefail
wine=$1
export WINEPREFIX=$2
shift 2
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=;mshtml="
unset DISPLAY WAYLAND_DISPLAY
"$wine" "$@"
