#!/usr/bin/env bash
# Shared by the benchmarks: builds quarlen-unzip in Release into build-bench
# and names the tools compared. Sourced from the repository root.
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARLEN_TESTS=OFF >/dev/null
cmake --build build-bench --target quarlen-unzip >/dev/null
tool=$PWD/build-bench/quarlen-unzip
sevenzip=$(command -v 7z || command -v 7zz)
