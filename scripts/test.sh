#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test suite.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/check-format.sh

cmake --preset default
cmake --build --preset default
ctest --preset default

if [[ -f ui/package.json ]]; then
  (cd ui && npm test)
fi
if [[ -f scripts/fuzz.sh ]]; then
  bash scripts/fuzz.sh
fi
echo "All test suites passed."
