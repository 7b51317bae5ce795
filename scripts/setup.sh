#!/usr/bin/env bash
# Installs everything the build, the app and the test suites need on Debian 12.
# Safe to run again: apt-get and npm ci skip what is already in place.
set -euo pipefail
cd "$(dirname "$0")/.."

APT_PACKAGES=(
  # toolchain
  build-essential pkg-config cmake ninja-build clang libclang-rt-14-dev clang-format
  # native libraries
  libwebkit2gtk-4.1-dev libcurl4-openssl-dev nlohmann-json3-dev libcpp-httplib-dev
  libbrotli-dev brotli libzstd-dev liblzma-dev libbz2-dev zlib1g-dev
  libgtest-dev libgmock-dev
  # Unicode case folding of archive entry names
  libicu-dev
  # cover images drawn by the vendor simulator
  libjpeg-dev
  # fast Deflate decoding and CRC-32 for archive extraction
  libisal-dev
  # window tests and the headless run
  webkit2gtk-driver xvfb xauth xdotool
  # a private session bus for the notification test (the daemon alone, no autostart)
  dbus-daemon
  # the X11 tool that closes a window as a window manager does
  libx11-dev
  # archive tools for fixtures and benchmarks
  zip unzip p7zip-full libarchive-tools zstd hyperfine time
  # the logo animation generator's checks in a real browser
  chromium chromium-driver
  python3 ca-certificates curl
)

missing=()
for pkg in "${APT_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
if ((${#missing[@]})); then
  SUDO=""
  [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [[ -f ui/package-lock.json ]]; then
  (cd ui && { [[ -d node_modules && node_modules/.package-lock.json -nt package-lock.json ]] || npm ci --no-audit --no-fund; })
fi
for dir in tests/e2e tools/rive-gen; do
  if [[ -f $dir/package-lock.json ]]; then
    (cd "$dir" && { [[ -d node_modules && node_modules/.package-lock.json -nt package-lock.json ]] || npm ci --no-audit --no-fund; })
  fi
done
