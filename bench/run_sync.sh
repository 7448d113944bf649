#!/usr/bin/env bash
# Builds bench_sync (Release) and runs it: Radicale is started in a
# temporary folder with 10,000 tasks and stopped at the end. Arguments go to
# Google Benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DDAYLOOM_BENCH=ON >/dev/null
cmake --build build/bench -j2 --target bench_sync
build/bench/bin/bench_sync "$@"
