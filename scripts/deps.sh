#!/usr/bin/env bash
# Installs, from Debian's packages, whatever Zephyra needs and is missing.
#   deps.sh build   - to build and run the program
#   deps.sh test    - also what the tests need (PDF readers, time zones, image tools)
set -euo pipefail

build_pkgs=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-svg-dev qt6-qpa-plugins qt6-image-formats-plugins libgl-dev
  libturbojpeg0-dev libjpeg62-turbo-dev libtiff-dev
  fonts-dejavu-core adwaita-icon-theme
)
test_pkgs=(clang-format libgtest-dev qpdf poppler-utils tzdata xvfb openbox x11-utils xdotool
  qt6-base-private-dev imagemagick libtiff-tools)

pkgs=("${build_pkgs[@]}")
if [ "${1:-build}" = "test" ]; then
  pkgs+=("${test_pkgs[@]}")
fi

missing=()
for p in "${pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
