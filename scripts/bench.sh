#!/usr/bin/env bash
# Runs every benchmark program of the release build and prints its figures.
#
# The desktop host's cases need a display. Without one the whole run goes
# under Xvfb (xvfb-run -a) with SDL's dummy audio driver, as CI runs them;
# SDL_AUDIODRIVER set beforehand is kept.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build/release/bench
if [ ! -d "$dir" ]; then
  echo "bench: build the release preset first (make release)" >&2
  exit 1
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${TARNHILL_BENCH_UNDER_XVFB:-}" ]; then
  if command -v xvfb-run >/dev/null 2>&1; then
    echo "bench: no display; running under Xvfb"
    export TARNHILL_BENCH_UNDER_XVFB=1
    export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
    exec xvfb-run -a "$0" "$@"
  fi
  echo "bench: no display and no xvfb-run (scripts/install-deps.sh installs it);" \
    "the desktop cases will be skipped" >&2
fi
# Each program prints its figures and its budgets; a program fails only when it
# could not measure. The budgets missed are listed again at the end.
status=0
out=$(mktemp)
trap 'rm -f "$out"' EXIT
for exe in $(find "$dir" -maxdepth 2 -type f -executable | sort); do
  [ -x "$exe" ] || continue
  echo "== $(basename "$exe")"
  if ! "$exe" 2>&1 | tee -a "$out"; then
    echo "bench: $(basename "$exe") failed" >&2
    status=1
  fi
done
missed=$(grep -E "MISSED|NOT MET" "$out" || true)
if [ -n "$missed" ]; then
  echo "== budgets missed on this machine"
  echo "$missed"
fi
exit $status
