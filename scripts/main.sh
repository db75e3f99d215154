#!/usr/bin/env bash
# Installs what is missing, builds, and lists the sample archives.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DQUARLEN_TESTS=OFF -DQUARLEN_BENCH=OFF >/dev/null
cmake --build build -j "$(nproc)"
for archive in ../shared/fixtures/zip-samples/*.zip; do
  build/quarlen-unzip -l "$archive" || true
done
