#!/usr/bin/env bash
# Installs what is missing, builds the player and the tools, packs the sample
# publication into a player (build/quarlen-sample) and starts it. Without a
# display it plays on a virtual one for a while and leaves a screenshot in
# build/quarlen-sample.png.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DQUARLEN_TESTS=OFF -DQUARLEN_BENCH=OFF >/dev/null
cmake --build build -j "$(nproc)"
build/quarlen-pack -o build/quarlen-sample build/sample
echo "packed: build/quarlen-sample ($(stat -c %s build/quarlen-sample) bytes)"
if [ -n "${DISPLAY:-}" ]; then
  exec build/quarlen-sample
fi
echo "no display: playing on a virtual one for 30 seconds"
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  openbox >/dev/null 2>&1 &
  build/quarlen-sample &
  player=$!
  sleep 25
  import -window root build/quarlen-sample.png
  kill $player'
echo "screenshot: build/quarlen-sample.png"
