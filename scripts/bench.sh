#!/usr/bin/env bash
# Runs every benchmark program of the release build and prints its figures.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build/release/bench
if [ ! -d "$dir" ]; then
  echo "bench: build the release preset first (make release)" >&2
  exit 1
fi
status=0
for exe in $(find "$dir" -maxdepth 2 -type f -executable | sort); do
  [ -x "$exe" ] || continue
  echo "== $(basename "$exe")"
  "$exe" || status=1
done
exit $status
