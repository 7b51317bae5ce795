#!/usr/bin/env bash
# Builds the portable archive as the README says, unpacks it into a temporary
# folder and checks it there: the README's apt line covers every library the
# executable loads, and the app starts from that folder under Xvfb with no way
# in for automation. A plain build: nothing here relies on a compiler cache.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset release
cmake --build --preset release
# The release build makes the app alone: none of the tools the tests drive it with.
if ninja -C build/release -t targets all | grep -q 'orvane-x11'; then
  echo "the release build makes the X11 test tools" >&2
  exit 1
fi
rm -f build/release/storeinstaller-*-linux-*.tar.gz
cpack --preset release
archives=(build/release/storeinstaller-*-linux-*.tar.gz)
((${#archives[@]} == 1)) || { echo "expected one archive, found: ${archives[*]}" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
tar -xzf "${archives[0]}" -C "$scratch"
folders=("$scratch"/storeinstaller-*)
folder=${folders[0]}

# The app opens libcurl at its first download (see curl_library.hpp).
python3 packaging/check-runtime-packages.py "$folder" README.md --opens libcurl.so.4

# The same clean desktop as the end-to-end suite: nothing of the caller's.
export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/home/.config XDG_DATA_HOME=$scratch/home/.local/share
export XDG_CACHE_HOME=$scratch/home/.cache DBUS_SESSION_BUS_ADDRESS=disabled: GSETTINGS_BACKEND=memory
export WEBKIT_DISABLE_DMABUF_RENDERER=1 NO_AT_BRIDGE=1 ORVANE_RELEASE_FOLDER=$folder
mkdir -p "$HOME"
if [[ ! -d tests/e2e/node_modules/webdriver ]]; then
  (cd tests/e2e && npm ci --no-audit --no-fund)
fi
cd tests/e2e
xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" \
  node --test --test-concurrency=1 --test-reporter=spec release/
