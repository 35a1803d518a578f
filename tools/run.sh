#!/usr/bin/env bash
# Builds the program and the local web service, starts the service (unless one already
# answers on its port) with its data under the user's data folder, and runs the program
# against it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/deps.sh" run
build="$top/build/run"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEMRA_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"

port=$(sed -n 's/^VEMRA_LOCAL_PORT:STRING=//p' "$build/CMakeCache.txt")
if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
  data="${XDG_DATA_HOME:-$HOME/.local/share}/vemra-server"
  # The service's folder and log are the user's alone (password hashes, reset links).
  (umask 077 && mkdir -p "$data")
  chmod 700 "$data"
  for f in server.log port; do if [ -e "$data/$f" ]; then chmod 600 "$data/$f"; fi; done
  (umask 077 && exec "$build/server/vemra-server" --port "$port" --data "$data" >"$data/port" 2>>"$data/server.log") &
  server=$!
  trap 'kill "$server" 2>/dev/null || true' EXIT
  for _ in $(seq 100); do
    [ -s "$data/port" ] && break
    kill -0 "$server" 2>/dev/null || { echo "the web service did not start; see $data/server.log" >&2; exit 1; }
    sleep 0.1
  done
  echo "web service on http://127.0.0.1:$port/ (mails in $data/outbox, log in $data/server.log)"
fi
export VEMRA_API_BASE="${VEMRA_API_BASE:-http://127.0.0.1:$port/}"
"$build/app/vemra" "$@"
