#!/usr/bin/env bash
# Starts the game from the release build.
set -euo pipefail
cd "$(dirname "$0")/.."
exec build/release/src/app/tarnhill --headless --frames 180 "$@"
