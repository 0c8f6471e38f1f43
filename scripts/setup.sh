#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need.
# Idempotent: only missing packages are fetched.
set -euo pipefail

packages=(
  build-essential cmake pkg-config zip openssl ca-certificates curl
  libcurl4-openssl-dev libjsoncpp-dev libtinyxml2-dev libeasyloggingpp-dev
  libzip-dev libssl-dev libgdk-pixbuf-2.0-dev libgtk-3-dev
  libcairo2-dev libpango1.0-dev
  fonts-noto-core fonts-noto-cjk fonts-dejavu-core
  xvfb xauth weston nginx-light desktop-file-utils libwayland-dev
  mutter dbus-daemon kwin-wayland kwin-style-breeze
  glib-networking gsettings-desktop-schemas at-spi2-core python3-pyatspi
  libcpp-httplib-dev libgtest-dev libgmock-dev
  clang-format  # scripts/format.sh and the CI's format check
)
for flag in "$@"; do
  case "$flag" in
    --bench) packages+=(aria2 wget time) ;;
    --fuzz) packages+=(clang libfuzzer-14-dev) ;;  # also the sanitizer builds' compiler
  esac
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ((${#missing[@]} == 0)); then
  exit 0
fi

sudo=""
if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
