#!/usr/bin/env bash
# How much of tarnhill-server's distance to nginx on transfer loads is the HTTP
# library and how much is the rest of the server: the real tarnhill-server,
# bench servers that answer the same load with nothing but one library each
# (Boost.Beast, h2o's libh2o-evloop, libevent's evhttp; bench/http_library) over
# the same SQLite file and the same two loop threads, and nginx serving a
# static file as large as the answer. All on the same server cores, the same
# wrk client on other cores; every scenario RUNS times, medians printed.
#   bench/http_library.sh            build, measure, print the table
#   PROFILE=1 bench/http_library.sh  also a perf profile of tarnhill-server's loads
# Environment: BUILD_PRESET (release), SERVER_CORES (2,3), CLIENT_CORES (0,1,4,5),
#   WRK_THREADS (4), DURATION (seconds a run, 10), RUNS (3), CONNECTION_COUNTS ("64 2000"),
#   PEER (/work/shared/peers/php), WORK (/tmp/tarnhill-bench-http-library).
# Needs: nginx php8.2-fpm php8.2-sqlite3 wrk python3 curl, and for the bench
# servers libh2o-evloop-dev and libevent-dev, which it installs when it may.
set -euo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
ROOT="$(cd "$HERE/.." && pwd)"
PRESET="${BUILD_PRESET:-release}"
BUILD="$ROOT/build/$PRESET"
PEER="${PEER:-/work/shared/peers/php}"
SERVER_CORES="${SERVER_CORES:-2,3}"
CLIENT_CORES="${CLIENT_CORES:-0,1,4,5}"
WRK_THREADS="${WRK_THREADS:-4}"
SECONDS_EACH="${DURATION:-10}"  # not SECONDS: bash counts its own run time in it
RUNS="${RUNS:-3}"
CONNECTION_COUNTS="${CONNECTION_COUNTS:-64 2000}"
WORK="${WORK:-/tmp/tarnhill-bench-http-library}"
BUILD_CORES="${BUILD_CORES:-6-14}"
SEEDED=5000
declare -A PID_OF
declare -A PORT=([tarnhill]=8101 [beast]=8102 [h2o]=8103 [evhttp]=8104 [nginx]=8105 [beast-mmap]=8106)

# The bench servers' libraries are not among the project's build dependencies.
missing=()
pkg-config --exists libh2o-evloop || missing+=(libh2o-evloop-dev)
pkg-config --exists libevent || missing+=(libevent-dev)
if ((${#missing[@]})); then
    if [[ $(id -u) == 0 ]]; then
        apt-get install -y "${missing[@]}"
    else
        echo "missing ${missing[*]} (apt-get install them); their servers are left out" >&2
    fi
fi

[[ -f "$BUILD/CMakeCache.txt" ]] || taskset -c "$BUILD_CORES" cmake --preset "$PRESET" -S "$ROOT" >/dev/null
# A fresh configure finds a library installed just now.
taskset -c "$BUILD_CORES" cmake "$BUILD" >/dev/null
taskset -c "$BUILD_CORES" cmake --build "$BUILD" --target tarnhill-server http_library_servers -j 6

# 2,000 connections and their client ends need that many descriptors.
ulimit -n "$(ulimit -Hn)"
rm -rf "$WORK"; mkdir -p "$WORK"
# A document of the form the game writes, padded to 2 KB: the peer's
# generator, with the one member the server's document check wants as a flag.
python3 "$PEER/bench/make_doc.py" "$WORK" >/dev/null
python3 - "$WORK/doc.json" <<'PY'
import re, sys
path = sys.argv[1]
doc = re.sub(r'"setColorPalleteOpen": "[^"]*"', '"setColorPalleteOpen": "True"', open(path).read())
doc = doc[:-2] + ',\n"note": "%s"\n}' % ("x" * max(0, 2048 - len(doc) - 12))
open(path, "w").write(doc)
PY

PIDS=()
cleanup() {
    for pid in "${PIDS[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
    RUN="$WORK/php" "$PEER/run.sh" stop >/dev/null || true
}
trap cleanup EXIT

# Every client comes from loopback: the cap per client address is raised.
taskset -c "$SERVER_CORES" "$BUILD/server/tarnhill-server" serve \
    --listen 127.0.0.1:${PORT[tarnhill]} --db "sqlite:$WORK/tarnhill.db" --load-rate 0 \
    --save-rate 0 --geoip none --max-connections-per-client 4000 --pages "$ROOT/server/pages" \
    --access-log "$WORK/tarnhill-access.log" > "$WORK/tarnhill.log" 2>&1 &
PIDS+=($!)
TH_PID=$!
PID_OF[tarnhill]=$TH_PID
for _ in $(seq 100); do curl -fs http://127.0.0.1:${PORT[tarnhill]}/healthz >/dev/null && break; sleep 0.1; done
python3 "$PEER/bench/seed.py" http://127.0.0.1:${PORT[tarnhill]} "$WORK/doc.json" $SEEDED

SERVERS=(tarnhill)
# beast-mmap: the Beast server with the SQLite file mapped, which shows what
# the page reads of the lookup cost.
for name in beast beast-mmap h2o evhttp; do
    binary="$BUILD/bench/bench_http_${name%-mmap}"
    [[ -x "$binary" ]] || { echo "no $name bench server (library missing)" >&2; continue; }
    extra=()
    [[ $name == *-mmap ]] && extra=(--mmap 268435456)
    taskset -c "$SERVER_CORES" "$binary" --listen 127.0.0.1:${PORT[$name]} \
        --db "$WORK/tarnhill.db" --threads 2 "${extra[@]}" > "$WORK/$name.log" 2>&1 &
    PIDS+=($!)
    PID_OF[$name]=$!
    SERVERS+=("$name")
done
RUN="$WORK/php" PORT=${PORT[nginx]} CORES="$SERVER_CORES" STATIC_SOURCE="$WORK/doc.json" \
    "$PEER/run.sh" start >/dev/null
SERVERS+=(nginx)

# Every server must answer a load byte for byte as tarnhill-server does, or
# its figures mean nothing.
load() { curl -fsS -X POST --data "orderType=load&fileName=$2" "http://127.0.0.1:$1/appli/Tarnhill/TransferCheck.php"; }
for name in "${SERVERS[@]}"; do
    [[ $name == nginx ]] && continue
    for _ in $(seq 50); do load ${PORT[$name]} L00001 >/dev/null 2>&1 && break; sleep 0.1; done
    cmp -s <(load ${PORT[$name]} L00042) "$WORK/doc.json" || { echo "$name: wrong document" >&2; exit 1; }
    [[ $(load ${PORT[$name]} Q99999) == nothing ]] || { echo "$name: no \"nothing\"" >&2; exit 1; }
done
cmp -s <(curl -fsS http://127.0.0.1:${PORT[nginx]}/static/load-answer.txt) "$WORK/doc.json"

# The processes that serve for a name: nginx's workers, or the one server.
server_pids() {
    if [[ $1 == nginx ]]; then
        pgrep -P "$(cat "$WORK/php/nginx.pid")"
    else
        echo "${PID_OF[$1]}"
    fi
}
# User and system CPU ticks of those processes, all their threads.
cpu_ticks() {
    local total=0 pid
    for pid in $(server_pids "$1"); do
        total=$((total + $(awk '{print $14 + $15}' "/proc/$pid/stat")))
    done
    echo "$total"
}

# The CPU time a server spends on a request is the figure that other work on
# the same cores disturbs least; requests/s and p99 move with every neighbour.
measure() {  # name connections run -> "rate p99_ms cpu_us_per_request check"
    local name=$1 conns=$2 out base="http://127.0.0.1:${PORT[$1]}" before after
    local wrk=(taskset -c "$CLIENT_CORES" wrk -t"$WRK_THREADS" -c"$conns" -d"${SECONDS_EACH}s" --latency)
    before=$(cpu_ticks "$name")
    if [[ $name == nginx ]]; then
        out=$("${wrk[@]}" -s "$PEER/bench/get.lua" "$base/static/load-answer.txt")
    else
        out=$("${wrk[@]}" -s "$PEER/bench/load.lua" "$base/appli/Tarnhill/TransferCheck.php" -- $SEEDED)
    fi
    after=$(cpu_ticks "$name")
    echo "$out" > "$WORK/wrk-$name-$conns-$3.txt"
    awk -v ticks=$((after - before)) -v hz="$(getconf CLK_TCK)" '
         /requests in/ {count=$1}
         /Requests\/sec/ {rate=$2}
         $1=="99%" {v=$2; ms=v+0; if (v ~ /us$/) ms/=1000; else if (v ~ /[^m]s$/) ms*=1000; p99=ms}
         /^CHECK/ {check=$2 " " $6}
         END {printf "%s %.2f %.1f %s\n", rate, p99, (count > 0 ? ticks / hz * 1e6 / count : 0), check}' <<<"$out"
}

declare -A RESULTS
for conns in $CONNECTION_COUNTS; do
    for run in $(seq "$RUNS"); do
        # The servers take turns within a run, so that a drift of the machine
        # touches them all alike.
        for name in "${SERVERS[@]}"; do
            result=$(measure "$name" "$conns" "$run")
            echo "run $run  $conns connections  $name: $result" >&2
            RESULTS[$name-$conns]+="$result"$'\n'
        done
    done
done

median() { sort -g | awk '{v[NR]=$1} END {print (NR % 2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }
echo
echo "Transfer loads of a $(stat -c %s "$WORK/doc.json")-byte document; medians of $RUNS runs of ${SECONDS_EACH} s;"
echo "servers on cores $SERVER_CORES, wrk -t$WRK_THREADS on cores $CLIENT_CORES; nginx serves the document as a static file."
printf '%-10s %6s %12s %9s %10s %13s  %s\n' server conns "requests/s" "p99 ms" "/nginx" "CPU us/req" "over all runs"
for conns in $CONNECTION_COUNTS; do
    nginx_rate=$(awk 'NF {print $1}' <<<"${RESULTS[nginx-$conns]}" | median)
    for name in "${SERVERS[@]}"; do
        rows="${RESULTS[$name-$conns]}"
        rate=$(awk 'NF {print $1}' <<<"$rows" | median)
        p99=$(awk 'NF {print $2}' <<<"$rows" | median)
        cpu=$(awk 'NF {print $3}' <<<"$rows" | median)
        # Answers that were not 200, and socket errors, summed over the runs.
        check=$(awk -F'[ =]' 'NF {bad += $5; errors += $7} END {printf "non200=%d errors=%d", bad, errors}' <<<"$rows")
        printf '%-10s %6s %12.0f %9.2f %10.2f %13.1f  %s\n' "$name" "$conns" "$rate" "$p99" \
            "$(awk -v a="$rate" -v b="$nginx_rate" 'BEGIN {print (b > 0 ? a / b : 0)}')" "$cpu" "$check"
    done
done

if [[ ${PROFILE:-0} == 1 ]]; then
    # Self time of tarnhill-server's symbols under 64 connections of loads.
    taskset -c "$CLIENT_CORES" wrk -t"$WRK_THREADS" -c64 -d"$((SECONDS_EACH + 2))s" \
        -s "$PEER/bench/load.lua" "http://127.0.0.1:${PORT[tarnhill]}/appli/Tarnhill/TransferCheck.php" \
        -- $SEEDED > "$WORK/wrk-profile.txt" &
    client=$!
    sleep 1
    perf record -q -F 1999 -g -p "$TH_PID" -o "$WORK/perf.data" -- sleep "$SECONDS_EACH" 2>/dev/null
    wait "$client"
    perf report -i "$WORK/perf.data" --no-children --sort dso,symbol --stdio -g none \
        2>/dev/null > "$WORK/perf-symbols.txt"
    python3 "$HERE/http_library/profile_groups.py" "$WORK/perf-symbols.txt"
fi
