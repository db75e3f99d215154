#!/usr/bin/env bash
# Test-mode throughput per compression method: quarlen-unzip -t against
# 7z t, bsdtar -xOf and unzip -t (where they decode the method) on one
# generated corpus of about 200 MB, archived once per method; and, where a
# library decodes the method, that library's own tool on the same data as
# one stream (bzip2 -d, xz -d, zstd -d on the corpus as a tar), the ceiling
# a ZIP reader built on it can reach.
# Each figure is the best wall time of RUNS runs (default 3) with the user
# and system CPU of that run: the machine is shared, and 7-Zip tests on
# several threads. METHODS picks methods (default: all six).
# Usage: [RUNS=n] [METHODS="LZMA XZ"] bash bench/methods.sh [WORKDIR]
# (needs 7zip, libarchive-tools, unzip, bzip2, xz-utils, zstd, python3)
set -euo pipefail
cd "$(dirname "$0")/.."
work=${1:-/tmp/quarlen-bench-methods}
mkdir -p "$work"
source bench/common.sh
[ -d "$work/corpus" ] || python3 bench/make_methods_corpus.py "$work/corpus"
megabytes=$(du -sm --apparent-size "$work/corpus" | cut -f1)

make_archive() {  # method archive: one archive per method, made once
  local archive=$work/$2.zip
  [ -f "$archive" ] && return
  if [ "$1" = Zstd ]; then
    python3 bench/zip_zstd.py "$archive" "$work/corpus"
  else
    (cd "$work" && "$sevenzip" a -tzip "-mm=$1" "$archive" corpus >/dev/null)
  fi
}

runs=${RUNS:-3}
best() {  # prints "wall user sys" of the fastest run, or "-" when the tool fails
  local best="" line
  for _ in $(seq "$runs"); do
    /usr/bin/time -f '%e %U %S' -o "$work/time.txt" bash -c "$1" >/dev/null 2>&1 || { echo "-"; return; }
    line=$(cat "$work/time.txt")
    if [ -z "$best" ] || awk "BEGIN { exit !(${line%% *} < ${best%% *}) }"; then best=$line; fi
  done
  echo "$best"
}

report() {  # label command
  local t
  t=$(best "$2")
  if [ "$t" = "-" ]; then
    printf '    %-24s cannot decode\n' "$1"
  else
    read -r wall user sys <<<"$t"
    awk -v l="$1" -v w="$wall" -v u="$user" -v s="$sys" -v mb="$megabytes" 'BEGIN {
      printf "    %-24s %7.1f MB/s  wall %6.2f s  user %6.2f s  sys %5.2f s\n", l, mb / (w > 0 ? w : 0.01), w, u, s }'
  fi
}

echo "corpus: $megabytes MB in $(find "$work/corpus" -type f | wc -l) files"
for method in ${METHODS:-Deflate Deflate64 BZip2 LZMA XZ Zstd}; do
  name=$(echo "$method" | tr 'A-Z' 'a-z')
  make_archive "$method" "$name"
  archive=$work/$name.zip
  echo "  $method ($(du -m "$archive" | cut -f1) MB archive)"
  report "quarlen-unzip -t" "'$tool' -tq '$archive'"
  report "7z t" "'$sevenzip' t '$archive'"
  report "7z t, one thread" "'$sevenzip' t -mmt=1 '$archive'"
  report "bsdtar -xOf" "bsdtar -xOf '$archive' >/dev/null"
  report "unzip -t" "unzip -tq '$archive'"
done

[ -f "$work/corpus.tar" ] || tar -C "$work" -cf "$work/corpus.tar" corpus
echo "  the libraries' own tools on the corpus as one tar"
for tool in "bzip2 bz2" "xz xz" "zstd zst"; do
  set -- $tool
  [ -f "$work/corpus.tar.$2" ] || "$1" -k -c "$work/corpus.tar" >"$work/corpus.tar.$2"
  report "$1 -d" "$1 -d -c '$work/corpus.tar.$2'"
done
