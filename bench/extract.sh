#!/usr/bin/env bash
# Extraction benchmark: quarlen-unzip against unzip, 7z and bsdtar on a
# generated corpus of about 300 MB (20,000 small files and four large ones,
# text-like and random), as a deflated and as a stored ZIP; then test mode.
# Wall time is the median of 5 runs (page cache warm); peak memory is the
# maximum resident set size of one run.
# Usage: bash bench/extract.sh [WORKDIR]  (needs hyperfine, zip, unzip, 7zip, libarchive-tools)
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
results = json.load(open(sys.argv[1]))["results"]
ours = results[0]["median"]
for r in results:
    name = r["command"].split()[0].split("/")[-1]
    print(f"  {name:<14} median {r['median']:.3f} s  user {r['user']:.2f} s  sys {r['system']:.2f} s"
          f"  ({r['median'] / ours:.2f}x ours)")
PY
}

peak() {  # peak resident memory of one run, in MiB
  rm -rf "$out" && mkdir -p "$out"
  /usr/bin/time -f '%M' "$@" >/dev/null 2>"$work/time.txt" || true
  echo "$(( $(tail -n 1 "$work/time.txt") / 1024 )) MiB"
}

for kind in deflate stored; do
  archive=$work/corpus-$kind.zip
  echo "== extract, $kind ($(du -h "$archive" | cut -f1))"
  hyperfine --warmup 1 --runs 5 --prepare "rm -rf $out && mkdir -p $out" \
    --export-json "$work/x-$kind.json" \
    "$tool -qo $archive -d $out" "unzip -qo $archive -d $out" "$sevenzip x -y -bd -o$out $archive" \
    "bsdtar -xf $archive -C $out" >/dev/null
  summarise "$work/x-$kind.json"
  echo "  peak memory: ours $(peak "$tool" -qo "$archive" -d "$out")," \
       "unzip $(peak unzip -qo "$archive" -d "$out")," \
       "7z $(peak "$sevenzip" x -y -bd -o"$out" "$archive")," \
       "bsdtar $(peak bsdtar -xf "$archive" -C "$out")"
done
archive=$work/corpus-deflate.zip
echo "== test, deflate"
hyperfine -N --warmup 1 --runs 5 --export-json "$work/t.json" \
  "$tool -tq $archive" "unzip -tq $archive" "$sevenzip t -bd $archive" "bsdtar -xOf $archive" \
  >/dev/null
summarise "$work/t.json"
echo "  peak memory: ours $(peak "$tool" -tq "$archive"), unzip $(peak unzip -tq "$archive")"
rm -rf "$out"
