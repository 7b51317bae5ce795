#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test suite.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/check-format.sh

cmake --preset default
cmake --build --preset default
ctest --preset default

# The portable archive as a user unpacks it: its runtime packages and its start.
bash scripts/check-release.sh

# The page's own suites and the artwork generator's check.
for dir in ui tools/rive-gen; do
  (cd "$dir" && npm test)
done
bash scripts/fuzz.sh
echo "All test suites passed."
