#!/usr/bin/env bash
# Multi-part benchmark: extracting (and testing) a set of about 300 MB split
# into 64 MB parts (zip -s 64m) against the same archive in one file. The
# corpus is extract.sh's (20,000 small files and four large ones), stored, so
# that the set is the size of the corpus, and deflated. Wall time is the median
# of 5 runs (page cache warm); user and system CPU are given beside it, as the
# machine may be shared.
# Usage: bash bench/multipart.sh [WORKDIR]  (needs hyperfine and zip)
set -euo pipefail
cd "$(dirname "$0")/.."
work=${1:-/tmp/quarlen-bench}
mkdir -p "$work"
source bench/common.sh
make_corpus_archives
out=$work/out

summarise() {
  python3 - "$1" <<'PY'
import json, sys
one, split = json.load(open(sys.argv[1]))["results"]
for name, r in (("one file", one), ("split set", split)):
    print(f"  {name:<10} median {r['median']:.3f} s  user {r['user']:.2f} s  sys {r['system']:.2f} s")
cpu = lambda r: r["user"] + r["system"]
print(f"  split/one: wall {split['median'] / one['median']:.3f}  user+sys {cpu(split) / cpu(one):.3f}")
PY
}

for kind in stored deflate; do
  archive=$work/corpus-$kind.zip
  set=$work/split-$kind
  if [ ! -f "$set/corpus.zip" ]; then
    mkdir -p "$set" && zip -q -s 64m "$archive" --out "$set/corpus.zip"
  fi
  echo "== $kind: one file $(du -h "$archive" | cut -f1), set of $(ls "$set" | wc -l) parts"
  echo " extract"
  hyperfine --warmup 1 --runs 5 --prepare "rm -rf $out && mkdir -p $out" \
    --export-json "$work/mp-x-$kind.json" \
    "$tool -qo $archive -d $out" "$tool -qo $set/corpus.zip -d $out" >/dev/null
  summarise "$work/mp-x-$kind.json"
  echo " test"
  hyperfine -N --warmup 1 --runs 5 --export-json "$work/mp-t-$kind.json" \
    "$tool -tq $archive" "$tool -tq $set/corpus.zip" >/dev/null
  summarise "$work/mp-t-$kind.json"
done
rm -rf "$out"
