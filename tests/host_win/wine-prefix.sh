#!/usr/bin/env bash
# Prepares the private wine prefix of the Windows host tests: no display, wine's null graphics
# driver, 144 dpi. Reused by later runs; wine brings an old prefix up to date itself.
set -euo pipefail
wine=$1
export WINEPREFIX=$2
export WINEDEBUG=-all
# No mono or gecko downloads: the probes need neither.
export WINEDLLOVERRIDES="mscoree=;mshtml="
unset DISPLAY WAYLAND_DISPLAY
wineserver="$(dirname "$wine")/wineserver"
[ -x "$wineserver" ] || wineserver=wineserver
mkdir -p "$WINEPREFIX"
"$wine" wineboot --init
"$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null
"$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null
"$wineserver" -w
