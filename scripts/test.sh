#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds three times with
# warnings as errors (gcc with the ISA-L inflate back end; gcc with
# AddressSanitizer + UndefinedBehaviorSanitizer; clang with the zlib back end)
# and runs every test on each build (the tests of refused access also as an
# unprivileged user); then smoke-runs the fuzz targets.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/check-format.sh
jobs=$(nproc)
for variant in release asan clang-zlib; do
  dir=build-ci-$variant
  flags=(-DQUARLEN_BENCH=OFF -DQUARLEN_WERROR=ON)
  compilers=()  # the system's cc and c++ (gcc)
  [ "$variant" = asan ] && flags+=(-DQUARLEN_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
  # The player does not inflate: the zlib build leaves it out.
  if [ "$variant" = clang-zlib ]; then
    flags+=(-DQUARLEN_INFLATE=zlib -DQUARLEN_PLAYER=OFF)
    compilers=(CC=clang CXX=clang++)
  fi
  env "${compilers[@]}" cmake -S . -B "$dir" -G Ninja "${flags[@]}"
  cmake --build "$dir" -j "$jobs"
  echo "== tests: $variant"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
  # What root may do anyway is tested once more without its rights.
  if [ "$variant" = release ]; then bash scripts/test-unprivileged.sh "$dir"; fi
done
# The fuzz targets build with clang and run briefly over their seeds.
CC=clang CXX=clang++ cmake -S . -B build-ci-fuzz -G Ninja -DQUARLEN_FUZZ=ON -DQUARLEN_TESTS=OFF \
  -DQUARLEN_BENCH=OFF -DQUARLEN_WERROR=ON
cmake --build build-ci-fuzz -j "$jobs"
# libFuzzer writes new inputs into its corpus folder: give it a copy of the seeds.
rm -rf build-ci-fuzz/corpus && mkdir -p build-ci-fuzz/corpus
cp tests/fixtures/*.zip build-ci-fuzz/corpus/
for target in build-ci-fuzz/*_fuzz; do
  echo "== fuzz smoke: $target"
  "$target" -runs=20000 build-ci-fuzz/corpus >build-ci-fuzz/fuzz.log 2>&1 \
    || { tail -n 40 build-ci-fuzz/fuzz.log; echo "fuzz smoke failed: $target"; exit 1; }
done
# The Windows programs: cross-built, their tests run under Wine.
bash scripts/test-windows.sh
