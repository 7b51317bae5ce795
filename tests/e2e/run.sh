#!/usr/bin/env bash
# Runs the end-to-end suite against the real app on a private Xvfb display.
#   run.sh <storeinstaller> <vendor-sim or ""> <sim port> <artifacts folder> [node --test args...]
# ORVANE_STALLED_FOLDER_LIBRARY names the build's liborvane_stalled_folder.so
# (ctest sets it; by hand it is found beside the build's tests folder).
# Each run keeps its failure artifacts in <artifacts folder>/<run id>/<test>/;
# the newest ten runs are kept.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# The tests run from this folder, so relative paths are made absolute first.
absolute() { [[ -z $1 ]] || realpath -m -- "$1"; }
artifacts_root=$(absolute "$4")
run_id=${ORVANE_E2E_RUN_ID:-$(date -u +%Y%m%d-%H%M%S)-$$}
export ORVANE_APP=$(absolute "$1") ORVANE_VENDOR_SIM=$(absolute "$2") ORVANE_SIM_PORT=$3
export ORVANE_E2E_ARTIFACTS=$artifacts_root/$run_id
if [[ -z ${ORVANE_STALLED_FOLDER_LIBRARY:-} ]]; then
  ORVANE_STALLED_FOLDER_LIBRARY=$(find "$(dirname "$ORVANE_APP")" "$(dirname "$ORVANE_APP")/.." -maxdepth 2 \
    -name liborvane_stalled_folder.so -print -quit 2>/dev/null || true)
fi
export ORVANE_STALLED_FOLDER_LIBRARY
# Where the README's tour pictures go as well, when asked for (see lib/tour.mjs).
if [[ -n ${ORVANE_E2E_TOUR_DIR:-} ]]; then
  ORVANE_E2E_TOUR_DIR=$(absolute "$ORVANE_E2E_TOUR_DIR")
  export ORVANE_E2E_TOUR_DIR
fi
shift 4

if [[ ! -d $here/node_modules/webdriver ]]; then
  (cd "$here" && npm ci --no-audit --no-fund)
fi
mkdir -p "$ORVANE_E2E_ARTIFACTS"
find "$artifacts_root" -mindepth 1 -maxdepth 1 -type d -printf '%T@ %p\n' | sort -rn | tail -n +11 |
  cut -d' ' -f2- | xargs -r -d '\n' rm -rf

# Nothing of the developer's desktop may leak in: no session bus, no settings
# daemon, a throwaway HOME for anything started before the harness's sandboxes.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME=$scratch XDG_CONFIG_HOME=$scratch/.config XDG_DATA_HOME=$scratch/.local/share
export XDG_CACHE_HOME=$scratch/.cache DBUS_SESSION_BUS_ADDRESS=disabled: GSETTINGS_BACKEND=memory
export WEBKIT_DISABLE_DMABUF_RENDERER=1 NO_AT_BRIDGE=1

# Test files among the arguments replace the default of every file in test/.
args=("$@")
[[ " $* " == *".mjs "* ]] || args+=(test/)

cd "$here"
status=0
xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" \
  node --test --test-concurrency=1 --test-reporter=spec "${args[@]}" || status=$?
if ((status != 0)); then
  echo "End-to-end artifacts (screenshots, app output): $ORVANE_E2E_ARTIFACTS" >&2
fi
exit $status
