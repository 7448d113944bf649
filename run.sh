#!/usr/bin/env bash
# Builds Dayloom (Release), makes a ready database beside it when there is
# none, and starts it. Arguments go to dayloom: ./run.sh -m starts in the tray.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build/release --target dayloom dayloom-newdb
bin=build/release/bin
[ -f "$bin/TaskDetails.mdb" ] || "$bin/dayloom-newdb" "$bin/TaskDetails.mdb"
exec "$bin/dayloom" "$@"
