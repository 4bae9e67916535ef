#!/usr/bin/env bash
# `make play`: starts the local maker's server (SQLite in the data folder,
# seeded on first start) and the game on the desktop host: the title, from
# which every stage is played. Without a display a stage is autoplayed on the
# headless host instead, and the result printed.
#
#   STAGE=3 make play                 straight into one stage (0..10)
#   make play ARGS="--autoplay hard"  extra options for the game (or scripts/play.sh OPTIONS)
#   TARNHILL_DATA_DIR=/tmp/t make play
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/release
game=$build/src/app/tarnhill
server=$build/server/tarnhill-server
data_dir=${TARNHILL_DATA_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/tarnhill}
stage=${STAGE:-}
port=${TARNHILL_PORT:-8080}

for exe in "$game" "$server"; do
  if [ ! -x "$exe" ]; then
    echo "play: $exe is missing; run 'make release' first" >&2
    exit 1
  fi
done

mkdir -p "$data_dir/server"
db="sqlite:$data_dir/server/tarnhill-server.db"
if [ ! -f "$data_dir/server/tarnhill-server.db" ]; then
  echo "play: seeding the local server's database in $data_dir/server"
  "$server" admin --db "$db" seed server/seed/dev-seed.json
  # The house ads made by the build from the seed's apps.
  ads_dir="$(dirname "$server")/../assets/server/ads"
  if [ -d "$ads_dir" ]; then
    "$server" admin --db "$db" ads import "$ads_dir" >/dev/null
  fi
fi

server_pid=""
if curl -s -o /dev/null "http://127.0.0.1:$port/appli/Tarnhill/PropertyV3.php"; then
  echo "play: a server already answers on 127.0.0.1:$port; using it"
else
  "$server" serve --listen "127.0.0.1:$port" --db "$db" --pages server/pages \
    --access-log "$data_dir/server/access.log" >"$data_dir/server/server.log" 2>&1 &
  server_pid=$!
  trap '[ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null || true' EXIT
  for _ in $(seq 1 50); do
    curl -s -o /dev/null "http://127.0.0.1:$port/appli/Tarnhill/PropertyV3.php" && break
    sleep 0.1
  done
  echo "play: local server on http://127.0.0.1:$port (log: $data_dir/server/server.log)"
fi
export TARNHILL_LAUNCHERURL="http://127.0.0.1:$port/"


stage_args=()
if [ -n "$stage" ]; then
  stage_args=(--stage "$stage")
fi
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  "$game" --data-dir "$data_dir" "${stage_args[@]}" "$@"
else
  echo "play: no display found. To see the window on a machine without one, run"
  echo "        xvfb-run -a $game --data-dir $data_dir --frames 600 --screenshot shot.png"
  echo "      Meanwhile stage ${stage:-0} is autoplayed on the headless host:"
  "$game" --headless --data-dir "$data_dir" --stage "${stage:-0}" --autoplay easy "$@"
fi
