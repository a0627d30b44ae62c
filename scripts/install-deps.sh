#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing.
set -euo pipefail
packages=(qt6-base-dev qt6-svg-dev qcoro-qt6-dev libzxing-dev libcpp-httplib-dev
  libssl-dev libsqlite3-dev nlohmann-json3-dev libgtest-dev googletest libbenchmark-dev
  cmake ninja-build g++ make pkg-config xvfb xauth fonts-noto-core libsecret-1-dev dbus-daemon
  qt6-positioning-dev libqt6positioning6-plugins libharfbuzz-dev
  fonts-noto-color-emoji fonts-dejavu-core qt6-translations-l10n
  g++-mingw-w64-x86-64-posix wine64)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
