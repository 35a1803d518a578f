#!/usr/bin/env bash
# Builds and runs every test: a Debug build with AddressSanitizer and
# UndefinedBehaviorSanitizer at -O1, warnings as errors, under the offscreen platform.
# Extra arguments go to ctest (for example: -R test_models).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/deps.sh" test
build="$top/build/test"
cmake -S "$top" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
  -DVEMRA_SANITIZE=ON -DVEMRA_WERROR=ON -DVEMRA_TESTS=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
export QT_QPA_PLATFORM=offscreen
cd "$build"
ctest --output-on-failure -j "$(nproc)" "$@"
