#!/usr/bin/env bash
# Installs the Debian packages that Zorvane needs to build, test and run. Idempotent:
# when everything is present it only checks.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  zlib1g-dev libssl-dev libcurl4-openssl-dev nlohmann-json3-dev libfmt-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  python3 python3-pyftpdlib tinyproxy curl pigz openssl time makeself
  qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev qt6-charts-dev libqt6opengl6-dev libxcb1-dev
  xvfb jwm xcompmgr xdotool imagemagick x11-utils dbus-x11 dbus-daemon fonts-dejavu-core
  dunst pcmanfm xfce4-panel
  fonts-dejavu-extra
  shared-mime-info adwaita-icon-theme
  clang-14 libclang-rt-14-dev
  libpci-dev pci.ids
  libdeflate-dev libxxhash-dev
  qtkeychain-qt6-dev libsecret-1-dev gnome-keyring libsecret-tools
  pure-ftpd lftp rclone iproute2 linux-perf
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
