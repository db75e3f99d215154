#!/usr/bin/env bash
# Listing benchmark: quarlen-unzip -l against unzip -l, 7z l and bsdtar -tf on
# archives of 100,000 and 1,000,000 entries, in one run (page cache warm).
# Usage: bash bench/list.sh [WORKDIR]   (needs hyperfine, unzip, 7zip, libarchive-tools)
set -euo pipefail
cd "$(dirname "$0")/.."
work=${1:-/tmp/quarlen-bench}
mkdir -p "$work"
source bench/common.sh
for n in 100000 1000000; do
  archive=$work/many-$n.zip
  [ -f "$archive" ] || python3 bench/make_many_entries.py "$n" "$archive"
  echo "== $n entries ($(du -h "$archive" | cut -f1))"
  hyperfine -N --warmup 1 --runs 5 --export-json "$work/list-$n.json" \
    "$tool -l $archive" "unzip -l $archive" "$sevenzip l $archive" "bsdtar -tf $archive" \
    >/dev/null
  python3 - "$work/list-$n.json" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
ours = results[0]["median"]
for r in results:
    print(f"  {r['command'].split()[0].split('/')[-1]:<14} median {r['median']:.3f} s"
          f"  ({r['median'] / ours:.2f}x ours)")
PY
done
