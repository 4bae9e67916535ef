#!/usr/bin/env bash
# Runs every libFuzzer harness of the fuzz build for a while, a few side by side.
#   tests/fuzz/run_fuzzers.sh [SECONDS] [HARNESS...]
# SECONDS defaults to $FUZZ_SECONDS or 60; FUZZ_JOBS harnesses run at once (6).
# Each harness starts from its seed corpus in the tree (tests/fuzz/corpus/<name>
# and the assets or server files it reads) and keeps what it learns in
# build/fuzz/corpus/<name>, so later runs go on from there. An input that crashes
# or breaks a property is kept in build/fuzz/findings/<name>/ and printed; the
# run then fails. Replay one with: build/fuzz/tests/fuzz/fuzz_<name> <file>
set -uo pipefail
cd "$(dirname "$0")/../.."

seconds=${1:-${FUZZ_SECONDS:-60}}
shift || true
jobs=${FUZZ_JOBS:-6}
build=build/fuzz
bin=$build/tests/fuzz

# Seed folders beyond tests/fuzz/corpus/<name>: the real files each parser reads.
declare -A seeds=(
  [chart]="assets/charts"
  [game_config]="assets/config"
  [transfer_rules]="server/seed"
  [country_table]="server/seed"
)

if [ $# -gt 0 ]; then
  harnesses=("$@")
else
  harnesses=()
  [ -f "$bin/harnesses.txt" ] && mapfile -t harnesses < <(grep . "$bin/harnesses.txt")
fi
if [ ${#harnesses[@]} -eq 0 ]; then
  echo "run_fuzzers: no harnesses in $bin; build them with: cmake --build --preset fuzz" >&2
  exit 1
fi

run_one() {
  local name=$1
  local corpus=$build/corpus/$name findings=$build/findings/$name
  mkdir -p "$corpus" "$findings"
  local dirs=("$corpus")
  [ -d "tests/fuzz/corpus/$name" ] && dirs+=("tests/fuzz/corpus/$name")
  for d in ${seeds[$name]:-}; do dirs+=("$d"); done
  "$bin/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$findings/" -print_final_stats=1 "${dirs[@]}" \
    >"$build/fuzz_$name.log" 2>&1
}

echo "run_fuzzers: ${#harnesses[@]} harnesses, ${seconds}s each, $jobs at a time"
# Findings of earlier runs stay where they are; only those newer than this mark
# are this run's.
mkdir -p "$build/findings"
mark=$build/findings/.run-started
touch "$mark"
declare -A pids=()
running=0
for name in "${harnesses[@]}"; do
  if [ ! -x "$bin/fuzz_$name" ]; then
    echo "run_fuzzers: no harness fuzz_$name" >&2
    exit 1
  fi
  if [ $running -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
  run_one "$name" &
  pids[$name]=$!
  running=$((running + 1))
done

failed=0
summary=()
for name in "${harnesses[@]}"; do
  if wait "${pids[$name]}"; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/fuzz_$name.log" | grep -o '[0-9]*$')
    echo "run_fuzzers: $name ok (${runs:-?} inputs)"
    continue
  fi
  failed=1
  echo "run_fuzzers: $name FAILED; log $build/fuzz_$name.log" >&2
  grep -E 'ERROR: |runtime error|property failed|SUMMARY|^ *#[0-9]+ ' "$build/fuzz_$name.log" | head -40 >&2
  for input in $(find "$build/findings/$name" -type f -newer "$mark" 2>/dev/null); do
    echo "--- finding $input ($(stat -c %s "$input") bytes), replay: $bin/fuzz_$name $input" >&2
    head -c 2048 "$input" | od -A d -c | head -40 >&2
    echo "--- base64:" >&2
    head -c 2048 "$input" | base64 >&2
  done
  # What went wrong, once more at the end where a log's tail shows it.
  summary+=("$name: $(grep -m1 -E 'property failed|ERROR: |runtime error' "$build/fuzz_$name.log")")
done
for line in "${summary[@]}"; do
  echo "run_fuzzers: FAILED $line" >&2
done
exit $failed
