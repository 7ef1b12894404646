#!/usr/bin/env bash
# Installs the Debian packages the program, its tests and benchmarks need.
# Safe to run again: packages already present are left alone.
set -euo pipefail
pkgs=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-multimedia-dev qt6-image-formats-plugins
  ffmpeg libmediainfo-dev libfontconfig-dev fonts-wqy-zenhei
  libgif-dev libarchive-dev libgtest-dev libbenchmark-dev
  xvfb xauth
)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
