#!/usr/bin/env bash
# Installs the Debian packages that building, testing and the carried files need.
# Idempotent: does nothing (and stays quiet) when every package is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang-format clang libclang-rt-14-dev
  libimgui-dev libsdl2-dev libfreetype-dev libfontconfig-dev libgl-dev libgl1-mesa-dri
  libvterm-dev libssh-dev libsqlite3-dev libssl-dev zlib1g-dev libglib2.0-dev
  libstb-dev nlohmann-json3-dev libsource-highlight-dev libicu-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  openssh-server openssh-client xvfb xdotool dbus-daemon
  # a second SSH server whose keyboard-interactive prompts the tests script
  python3-asyncssh
  # terminals the end-to-end terminal benchmark runs beside ours
  stterm rxvt-unicode xterm
  busybox-static fonts-jetbrains-mono fonts-wqy-microhei
  # installed fonts for what the carried ones lack: colour emoji, Braille and other symbols
  fonts-noto-color-emoji fonts-dejavu-core
  # the desktop's question box, which draws Chinese in the desktop's fonts
  zenity
  # the Debian package's dependencies, and the checks of its desktop entry and metainfo
  dpkg-dev desktop-file-utils appstream
)

missing=()
for pkg in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

as_root=()
[[ $(id -u) -eq 0 ]] || as_root=(sudo)

echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
