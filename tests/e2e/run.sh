#!/usr/bin/env bash
# Runs the end-to-end suite against the real app on a private Xvfb display.
#   run.sh <storeinstaller> <vendor-sim or ""> <sim port> <artifacts folder> [node --test args...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
export ORVANE_APP=$1 ORVANE_VENDOR_SIM=$2 ORVANE_SIM_PORT=$3 ORVANE_E2E_ARTIFACTS=$4
shift 4

if [[ ! -d $here/node_modules/webdriver ]]; then
  (cd "$here" && npm ci --no-audit --no-fund)
fi
rm -rf "$ORVANE_E2E_ARTIFACTS"
mkdir -p "$ORVANE_E2E_ARTIFACTS"

# Nothing of the developer's desktop may leak in: no session bus, no settings
# daemon, a throwaway HOME for anything started before the harness's sandboxes.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME=$scratch XDG_CONFIG_HOME=$scratch/.config XDG_DATA_HOME=$scratch/.local/share
export XDG_CACHE_HOME=$scratch/.cache DBUS_SESSION_BUS_ADDRESS=disabled: GSETTINGS_BACKEND=memory
export WEBKIT_DISABLE_DMABUF_RENDERER=1 NO_AT_BRIDGE=1

cd "$here"
status=0
xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" \
  node --test --test-concurrency=1 --test-reporter=spec "$@" test/ || status=$?
if ((status != 0)); then
  echo "End-to-end artifacts (screenshots, app output): $ORVANE_E2E_ARTIFACTS" >&2
fi
exit $status
