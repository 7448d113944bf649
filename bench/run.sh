#!/usr/bin/env bash
# Builds the benchmarks (Release), makes their data sets once, runs them and
# prints each figure against its reference measured in the same run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DDAYLOOM_BENCH=ON >/dev/null
cmake --build build/bench --target bench_grid
mkdir -p build/bench/data
build/bench/bin/bench_grid "$@" build/bench/data
