#!/usr/bin/env bash
# Builds the app, starts the bundled vendor simulator and runs the app against it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default
cmake --build --preset default
echo "The app is not built yet." >&2
exit 1
