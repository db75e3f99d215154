#!/usr/bin/env bash
# Shared by the benchmarks: builds quarlen-unzip in Release into build-bench
# and names the tools compared. Sourced from the repository root.
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARLEN_TESTS=OFF >/dev/null
cmake --build build-bench --target quarlen-unzip >/dev/null
tool=$PWD/build-bench/quarlen-unzip
sevenzip=$(command -v 7z || command -v 7zz)

# The generated corpus of about 300 MB and its deflated and stored archives
# in $work, made once.
make_corpus_archives() {
  if [ ! -d "$work/corpus" ]; then python3 bench/make_corpus.py "$work/corpus"; fi
  [ -f "$work/corpus-deflate.zip" ] || (cd "$work" && zip -qr -6 corpus-deflate.zip corpus)
  [ -f "$work/corpus-stored.zip" ] || (cd "$work" && zip -qr -0 corpus-stored.zip corpus)
}
