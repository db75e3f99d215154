#!/usr/bin/env bash
# Decoding speed of the older methods (Shrinking, Reducing, Imploding), in MB/s
# of output: first in memory on the sample archives' entries and on a 24 MB
# text-like input encoded with each method (OlderMethods_bench), then the
# test command of quarlen-unzip, unzip and 7z on the archives of that input.
# Times are CPU seconds (user + system), best of 5: the machine is shared.
# Usage: bash bench/older_methods.sh [WORKDIR]
set -euo pipefail
cd "$(dirname "$0")/.."
work=${1:-/tmp/quarlen-bench-older}
mkdir -p "$work"
source bench/common.sh
cmake -S . -B build-bench -DQUARLEN_BENCH=ON >/dev/null
cmake --build build-bench --target OlderMethods_bench >/dev/null
build-bench/OlderMethods_bench tests/fixtures "$work"

megabytes=24  # the plain size of every archive the program wrote

best_cpu() {  # best user+system time of 5 runs, or "-" when the tool fails
  local best=""
  for _ in 1 2 3 4 5; do
    /usr/bin/time -f '%U %S' -o "$work/time.txt" "$@" >/dev/null 2>&1 || { echo "-"; return; }
    local t
    t=$(awk '{ print $1 + $2 }' "$work/time.txt")
    if [ -z "$best" ] || awk "BEGIN { exit !($t < $best) }"; then best=$t; fi
  done
  echo "$best"
}

rate() { [ "$1" = "-" ] && echo "cannot decode" || awk "BEGIN { printf \"%.1f MB/s (%.2f s)\", $megabytes / ($1 > 0 ? $1 : 0.01), $1 }"; }

echo "test mode on the 24 MB archives (CPU time, best of 5):"
for archive in shrink reduce4 implode-8k3 implode-4k2; do
  echo "  $archive.zip"
  echo "    quarlen-unzip -t  $(rate "$(best_cpu "$tool" -tq "$work/$archive.zip")")"
  echo "    unzip -t          $(rate "$(best_cpu unzip -tq "$work/$archive.zip")")"
  [ -n "$sevenzip" ] && echo "    7z t              $(rate "$(best_cpu "$sevenzip" t "$work/$archive.zip")")"
done
