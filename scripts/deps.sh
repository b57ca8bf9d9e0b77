#!/usr/bin/env bash
# Installs, from Debian's packages, whatever Zephyra needs and is missing.
#   deps.sh build   - to build and run the program
#   deps.sh test    - also what the tests need (PDF readers, time zones, X
#                     servers, bindfs for a file system that reports another
#                     owner, image tools to make and show TIFF files)
# While another package installation holds the package manager's locks it
# waits, saying so, for up to ZEPHYRA_APT_LOCK_WAIT seconds (default 300).
set -euo pipefail

build_pkgs=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-svg-dev qt6-qpa-plugins qt6-image-formats-plugins libgl-dev
  libturbojpeg0-dev libjpeg62-turbo-dev libtiff-dev
  fonts-dejavu-core adwaita-icon-theme
)
test_pkgs=(clang-format libgtest-dev qpdf poppler-utils tzdata xvfb openbox x11-utils xdotool
  qt6-base-private-dev bindfs imagemagick libtiff-tools)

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

# Another package installation may be under way (a fresh machine updates
# itself at boot) and hold the package manager's locks: apt-get then fails at
# once, before it changes anything. It is tried again until the locks are
# free, for at most this many seconds in all.
lock_wait=${ZEPHYRA_APT_LOCK_WAIT:-300}
eval "$(apt-config shell admin Dir::State::status/f lists Dir::State::Lists/d \
  archives Dir::Cache::Archives/d)"
admin=$(dirname "$admin")
locks=("$admin/lock-frontend" "$admin/lock" "${lists%/}/lock" "${archives%/}/lock")

# The lock of the package manager that the failed apt-get's errors name.
held_lock() {
  local lock
  for lock in "${locks[@]}"; do
    if grep -qF "$lock" "$1"; then
      echo "$lock"
      return 0
    fi
  done
  return 1
}

errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
apt_get() {
  local deadline=$((SECONDS + lock_wait)) said="" lock rc
  while :; do
    rc=0
    $SUDO apt-get "$@" 2>"$errors" || rc=$?
    if [ $rc -eq 0 ] || ! lock=$(held_lock "$errors") || [ $SECONDS -ge $deadline ]; then
      cat "$errors" >&2
      [ $rc -ne 0 ] && [ -n "$said" ] &&
        echo "Gave up waiting for the other package installation after $lock_wait seconds." >&2
      return $rc
    fi
    if [ -z "$said" ]; then
      echo "Another package installation is running ($lock is held);" \
        "waiting for it to finish, for up to $lock_wait seconds..."
      said=yes
    fi
    sleep 2
  done
}

apt_get update -qq
apt_get install -y -qq --no-install-recommends "${missing[@]}"
