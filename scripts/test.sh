#!/usr/bin/env bash
# Installs what is missing, builds three times (plain with the ISA-L inflate
# back end, with AddressSanitizer + UndefinedBehaviorSanitizer, and plain with
# the zlib back end) and runs every test on each build.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)
for variant in release asan zlib; do
  dir=build-ci-$variant
  flags=(-DQUARLEN_BENCH=OFF)
  [ "$variant" = asan ] && flags+=(-DQUARLEN_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
  # The player does not inflate: the zlib build leaves it out.
  [ "$variant" = zlib ] && flags+=(-DQUARLEN_INFLATE=zlib -DQUARLEN_PLAYER=OFF)
  cmake -S . -B "$dir" -G Ninja "${flags[@]}"
  cmake --build "$dir" -j "$jobs"
  echo "== tests: $variant"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
done
# The fuzz targets build with clang and run briefly over their seeds.
CC=clang CXX=clang++ cmake -S . -B build-ci-fuzz -G Ninja -DQUARLEN_FUZZ=ON -DQUARLEN_TESTS=OFF \
  -DQUARLEN_BENCH=OFF
cmake --build build-ci-fuzz -j "$jobs"
# libFuzzer writes new inputs into its corpus folder: give it a copy of the seeds.
rm -rf build-ci-fuzz/corpus && mkdir -p build-ci-fuzz/corpus
cp tests/fixtures/*.zip build-ci-fuzz/corpus/
for target in build-ci-fuzz/*_fuzz; do
  echo "== fuzz smoke: $target"
  "$target" -runs=20000 build-ci-fuzz/corpus >build-ci-fuzz/fuzz.log 2>&1 \
    || { tail -n 40 build-ci-fuzz/fuzz.log; echo "fuzz smoke failed: $target"; exit 1; }
done
