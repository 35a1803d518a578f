#!/usr/bin/env bash
# Builds the program and runs it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/deps.sh" run
build="$top/build/run"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEMRA_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"
exec "$build/app/vemra" "$@"
