#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a bounded time.
# Usage: fuzz/run.sh [SECONDS_PER_TARGET] [TARGET...]
# Inputs that break a target are kept under build/fuzz/artifacts; new inputs
# found go to build/fuzz/corpus, the seeds in fuzz/corpus stay as they are.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_reminder_time fuzz_date_text fuzz_csv_writer fuzz_ics_import fuzz_sync_answers)
build=build/fuzz

if ! command -v clang++ >/dev/null; then
  echo "clang++ is missing: run scripts/setup.sh" >&2
  exit 1
fi
mkdir -p "$build"
if ! { cmake -S fuzz -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ &&
       cmake --build "$build" -j2; } >"$build/build.log" 2>&1; then
  cat "$build/build.log" >&2
  exit 1
fi

mkdir -p "$build/artifacts"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for target in "${targets[@]}"; do
  corpus=$build/corpus/$target
  mkdir -p "$corpus"
  log=$build/$target.log
  if "$build/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 -print_final_stats=1 \
      -artifact_prefix="$build/artifacts/$target-" "$corpus" "fuzz/corpus/$target" >"$log" 2>&1; then
    echo "$target: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" | awk '{print $2}') runs, no fault"
  else
    status=1
    echo "$target: FAULT (log $log); reproduce with $build/$target ARTIFACT" >&2
    grep -E 'ERROR|property broken|SUMMARY|Test unit written' "$log" | head -20 >&2
  fi
done
exit $status
