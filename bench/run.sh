#!/usr/bin/env bash
# Builds the benchmarks (Release), makes their data sets once (kept in
# build/bench/data), runs them all and prints each figure against its
# reference measured in the same run, then the scaling table. Arguments go
# to Google Benchmark, for example --benchmark_filter=grid_reload.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DDAYLOOM_BENCH=ON >/dev/null
cmake --build build/bench -j2 --target bench_dayloom
mkdir -p build/bench/data
echo "Machine: $(nproc) cores, $(free -g | awk '/^Mem:/ {print $2}') GiB memory," \
  "$(lscpu | sed -n 's/^Model name: *//p' | head -1); $(date -u '+%Y-%m-%d %H:%M UTC')"
# Repetitions of figure and reference are interleaved, so that a change in
# the machine's load meanwhile weighs on both alike.
build/bench/bin/bench_dayloom --benchmark_enable_random_interleaving=true "$@" build/bench/data
