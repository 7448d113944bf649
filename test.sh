#!/usr/bin/env bash
# Builds Dayloom with its tests and runs the whole suite through ctest on the
# offscreen platform. DAYLOOM_SANITIZE=1 builds with ASan and UBSan.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
build=build/test
sanitize=OFF
if [ "${DAYLOOM_SANITIZE:-0}" = 1 ]; then build=build/test-sanitize; sanitize=ON; fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON \
  -DDAYLOOM_SANITIZE="$sanitize" >/dev/null
cmake --build "$build"
cd "$build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 600 -j "$(nproc)"
