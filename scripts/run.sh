#!/usr/bin/env bash
# Builds the app, starts the bundled vendor simulator and runs the app against it.
# Without a display the app runs under Xvfb and a screenshot is saved.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default
cmake --build --preset default --target storeinstaller vendor-sim orvane-x11-screenshot

build=build/default
app=$build/storeinstaller
sim=$build/tools/vendor-sim/vendor-sim
port=$(sed -n 's/^ORVANE_SIM_PORT:STRING=//p' "$build/CMakeCache.txt")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  wait 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if [[ -x $sim ]]; then
  "$sim" --port "$port" >"$build/vendor-sim.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    grep -q '^Listening on port' "$build/vendor-sim.log" && break
    kill -0 "${pids[-1]}" 2>/dev/null || { cat "$build/vendor-sim.log" >&2; exit 1; }
    sleep 0.1
  done
  sed '/^Listening on port/d' "$build/vendor-sim.log"
else
  echo "The vendor simulator is not built; the app starts without its services." >&2
fi

# A machine without a session bus has no settings daemon, accessibility bus or
# notification service: every folder-picker open would print dconf and GTK
# warnings about them. Settings then live in memory for the run and nothing
# tries to reach a bus; a desktop with a bus keeps its own settings.
if [[ -z ${DBUS_SESSION_BUS_ADDRESS:-} && ! -S ${XDG_RUNTIME_DIR:-/nonexistent}/bus ]]; then
  export DBUS_SESSION_BUS_ADDRESS=disabled: GSETTINGS_BACKEND=${GSETTINGS_BACKEND:-memory} NO_AT_BRIDGE=1
fi

if [[ -n ${DISPLAY:-} || -n ${WAYLAND_DISPLAY:-} ]]; then
  "$app"
  exit $?
fi

# No display: a virtual one, and a picture of what the app shows.
exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -screen 0 1280x800x24 -nolisten tcp >"$build/xvfb.log" 2>&1 &
pids+=($!)
read -r -t 10 -u "$displayfd" display_number
export DISPLAY=:$display_number WEBKIT_DISABLE_DMABUF_RENDERER=1
"$app" >"$build/app.log" 2>&1 &
app_pid=$!
pids+=("$app_pid")
sleep 10
screenshot=$PWD/$build/screenshot.png
if "$build/tools/x11/orvane-x11-screenshot" "$screenshot"; then
  echo "No display here: the app runs on Xvfb display $DISPLAY; a screenshot is in $screenshot"
fi
echo "Press Ctrl-C to stop the app and the simulator."
wait "$app_pid"
