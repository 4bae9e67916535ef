#!/usr/bin/env bash
# tarnhill-server side by side with the PHP peer (nginx + PHP-FPM + SQLite) and
# with nginx serving a static file as large as a load answer: both servers on the
# same cores, the same client (wrk on other cores), one run. Prints every figure
# and the ratios, then the slow-client and many-client runs.
#   bench/server_vs_php.sh
# Environment: TARNHILL_SERVER (build/release/server/tarnhill-server), PEER
#   (/work/shared/peers/php: its run.sh and wrk scripts are used where they lie),
#   SERVER_CORES (2,3), CLIENT_CORES (8-13), DURATION (10 seconds a run), CONNECTIONS (64),
#   WRK_THREADS (6), WORK (/tmp/tarnhill-bench-vs-php), TH_PORT (8093), PHP_PORT (8092),
#   ROUNDS (3: the throughput figures are the medians of that many rounds).
# Needs: nginx php8.2-fpm php8.2-sqlite3 wrk python3 (Debian packages).
# Every client of the bench comes from loopback, so tarnhill-server's cap per
# client address is raised for it (the default, 256, would refuse most of the
# 2,000 clients that stand for 2,000 different players).
set -euo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
ROOT="$(cd "$HERE/.." && pwd)"
SERVER="${TARNHILL_SERVER:-$ROOT/build/release/server/tarnhill-server}"
PEER="${PEER:-/work/shared/peers/php}"
SERVER_CORES="${SERVER_CORES:-2,3}"
CLIENT_CORES="${CLIENT_CORES:-8-13}"
SECONDS_EACH="${DURATION:-10}"
CONNECTIONS="${CONNECTIONS:-64}"
WRK_THREADS="${WRK_THREADS:-6}"
ROUNDS="${ROUNDS:-3}"
WORK="${WORK:-/tmp/tarnhill-bench-vs-php}"
TH_PORT="${TH_PORT:-8093}" PHP_PORT="${PHP_PORT:-8092}" SEEDED=5000

rm -rf "$WORK"; mkdir -p "$WORK"
# A document of the form the game writes (about 2 KB), for both servers.
python3 - "$WORK" <<'EOF'
import sys, urllib.parse
def flags(n, opened): return ",".join("True" if i < opened else "False" for i in range(n))
lines = ["{", '"recTotalStep": 123456,', '"recTotalTurn": 7890,', '"recStoneCnt": 4321,',
         '"setStageOpen": "%s",' % flags(11, 7), '"recStageData": [']
for s in range(11):
    lines.append('{"recStageStep":%d,"recStageTurn":%d,"recStagePlay":%d,"recStageLv":"clear,clear,not"}%s'
                 % (1000 + 37 * s, 40 + s, 3 * s, "," if s < 10 else ""))
lines += ["],", '"setCharaBodyOpen": "%s",' % flags(6, 3), '"setCharaEyeOpen": "%s",' % flags(20, 5),
          '"setCharaPartsOpen": "%s",' % flags(16, 4), '"setCharaBody": 3,', '"setCharaEye": 2,',
          '"setCharaParts": 1,', '"setColorBody": 4,', '"setColorEye": 5,', '"setColorParts": 6,',
          '"setColorPalleteOpen": "True"', "}"]
doc = "\n".join(lines)
doc = doc[:-1] + "," + '"note": "%s"\n}' % ("x" * max(0, 2048 - len(doc) - 12))
open(sys.argv[1] + "/doc.json", "w").write(doc)
open(sys.argv[1] + "/doc.form", "w").write(urllib.parse.quote(doc, safe=""))
print("document:", len(doc), "bytes")
EOF

taskset -c "$SERVER_CORES" "$SERVER" serve --listen 127.0.0.1:$TH_PORT \
    --db "sqlite:$WORK/tarnhill.db" --load-rate 0 --save-rate 0 --geoip none \
    --max-connections-per-client 4000 \
    --pages "$ROOT/server/pages" --access-log "$WORK/tarnhill-access.log" \
    > "$WORK/tarnhill.log" 2>&1 &
TH_PID=$!
RUN="$WORK/php" PORT=$PHP_PORT CORES="$SERVER_CORES" STATIC_SOURCE="$WORK/doc.json" \
    "$PEER/run.sh" start
cleanup() {
    kill -TERM "$TH_PID" 2>/dev/null || true
    RUN="$WORK/php" "$PEER/run.sh" stop || true
}
trap cleanup EXIT
for _ in $(seq 100); do curl -fs http://127.0.0.1:$TH_PORT/healthz >/dev/null && break; sleep 0.1; done
python3 "$PEER/bench/seed.py" http://127.0.0.1:$TH_PORT "$WORK/doc.json" $SEEDED
python3 "$PEER/bench/seed.py" http://127.0.0.1:$PHP_PORT "$WORK/doc.json" $SEEDED

declare -A RATE P99 RATES P99S CPUS
# CPU time (clock ticks) the server of a name spent so far, over all its
# processes and threads: with the rate, what one answer costs it, a figure that
# other work on the machine moves less than the rate itself.
server_ticks() {
    local pids total=0 f fields
    case $1 in
        tarnhill) pids=$TH_PID ;;
        nginx) pids=$(pgrep -d' ' -x nginx || true) ;;
        php) pids=$(pgrep -d' ' -f '^(nginx|php-fpm)' || true) ;;
    esac
    for f in $(for p in $pids; do echo /proc/$p/task/*/stat; done); do
        fields=$(sed 's/^.*) //' "$f" 2>/dev/null) || continue
        set -- $fields
        total=$((total + ${12} + ${13}))
    done
    echo $total
}
run() {  # name port scenario [connections]
    local name=$1 port=$2 scenario=$3 conns=${4:-$CONNECTIONS} out ticks
    local base="http://127.0.0.1:$port"
    ticks=$(server_ticks "$name")
    local wrk=(taskset -c "$CLIENT_CORES" wrk -t"$WRK_THREADS" -c"$conns" -d"${SECONDS_EACH}s" --latency)
    case $scenario in
        load) out=$("${wrk[@]}" -s "$PEER/bench/load.lua" "$base/appli/Tarnhill/TransferCheck.php" -- $SEEDED) ;;
        property) out=$("${wrk[@]}" -s "$PEER/bench/get.lua" "$base/appli/Tarnhill/PropertyV3.php") ;;
        mix) out=$("${wrk[@]}" -s "$PEER/bench/mix.lua" "$base/appli/Tarnhill/TransferCheck.php" -- $SEEDED "$WORK/doc.form" "${name:0:1}$round") ;;
        static) out=$("${wrk[@]}" -s "$PEER/bench/get.lua" "$base/static/load-answer.txt") ;;
    esac
    ticks=$(( $(server_ticks "$name") - ticks ))
    echo "$out" > "$WORK/wrk-$scenario-$name-$round.txt"
    local rate p99 cpu
    rate=$(awk '/Requests\/sec/ {print $2}' <<<"$out")
    p99=$(awk '$1=="99%" {print $2}' <<<"$out")
    cpu=$(awk -v t="$ticks" -v hz="$(getconf CLK_TCK)" -v n="$(awk '/requests in/ {print $1}' <<<"$out")" \
        'BEGIN { printf "%.1f", (n > 0 ? t * 1e6 / hz / n : 0) }')
    RATES[$name-$scenario]+="$rate "
    P99S[$name-$scenario]+="$p99 "
    CPUS[$name-$scenario]+="$cpu "
    printf '  round %d %-9s %-9s %11s req/s  p50 %-9s p99 %-9s cpu %6s us/answer  %s\n' "$round" "$name" \
        "$scenario" "$rate" "$(awk '$1=="50%" {print $2}' <<<"$out")" "$p99" "$cpu" \
        "$(grep CHECK <<<"$out" || true)"
}
# The middle of a round's figures: one run disturbed by the machine moves it little.
median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

echo "== throughput, $CONNECTIONS keep-alive connections, server cores $SERVER_CORES, $ROUNDS rounds"
# The scenarios take turns within a round, so that a slow spell of the machine
# falls on all of them alike; nginx's static file comes right after the loads
# it is compared with.
for round in $(seq "$ROUNDS"); do
    run tarnhill $TH_PORT load
    run nginx $PHP_PORT static
    run php $PHP_PORT load
    for scenario in property mix; do
        run tarnhill $TH_PORT $scenario
        run php $PHP_PORT $scenario
    done
done
echo "== medians of $ROUNDS rounds"
for key in tarnhill-load php-load tarnhill-property php-property tarnhill-mix php-mix nginx-static; do
    RATE[$key]=$(median <<<"${RATES[$key]}")
    P99[$key]=$(tr ' ' '\n' <<<"${P99S[$key]}" | grep . | sed -E 's/us$/ 0.001/; s/ms$/ 1/; s/s$/ 1000/' |
        awk '{ print $1 * $2 }' | median)
    printf '%-18s %11s req/s  p99 %s ms  cpu %s us/answer\n' "$key" "${RATE[$key]}" "${P99[$key]}" \
        "$(median <<<"${CPUS[$key]}")"
done
echo "== ratios (goal: load and property >= 5 x php and >= 0.7 x nginx static; mix >= 3 x php)"
for scenario in load property mix; do
    printf '%-9s tarnhill/php %s   tarnhill/nginx-static %s\n' "$scenario" \
        "$(ratio "${RATE[tarnhill-$scenario]}" "${RATE[php-$scenario]}")" \
        "$(ratio "${RATE[tarnhill-$scenario]}" "${RATE[nginx-static]}")"
done
# The same comparison by what an answer costs the server's cores.
printf 'load      by cpu per answer: nginx-static/tarnhill %s (per round: %s)\n' \
    "$(ratio "$(median <<<"${CPUS[nginx-static]}")" "$(median <<<"${CPUS[tarnhill-load]}")")" \
    "$(paste -d/ <(tr ' ' '\n' <<<"${CPUS[nginx-static]}" | grep .) \
        <(tr ' ' '\n' <<<"${CPUS[tarnhill-load]}" | grep .) |
        awk -F/ '{ printf "%s%.2f", (NR > 1 ? " " : ""), $1 / $2 }')"

echo "== 200 slowloris connections (from 127.0.0.2), a normal client meanwhile (goal: p99 < 20 ms)"
for target in tarnhill:$TH_PORT php:$PHP_PORT; do
    name=${target%%:*} port=${target##*:}
    taskset -c "$CLIENT_CORES" python3 "$HERE/http_clients.py" slowloris 127.0.0.1 "$port" 200 \
        $((SECONDS_EACH + 4)) 127.0.0.2 > "$WORK/slowloris-$name.txt" &
    loris=$!
    sleep 2
    out=$(taskset -c "$CLIENT_CORES" wrk -t2 -c4 -d"${SECONDS_EACH}s" --latency \
        -s "$PEER/bench/get.lua" "http://127.0.0.1:$port/appli/Tarnhill/PropertyV3.php")
    wait "$loris"
    printf '%-9s normal client %s req/s  p99 %s  %s; %s\n' "$name" \
        "$(awk '/Requests\/sec/ {print $2}' <<<"$out")" "$(awk '$1=="99%" {print $2}' <<<"$out")" \
        "$(grep CHECK <<<"$out")" "$(cat "$WORK/slowloris-$name.txt")"
done

echo "== 2,000 simultaneous keep-alive clients (goal: all served, p99 < 100 ms)"
for target in tarnhill:$TH_PORT php:$PHP_PORT; do
    name=${target%%:*} port=${target##*:}
    # Every client connects, then all ask at once: how many were answered.
    printf '%-9s ' "$name"
    taskset -c "$CLIENT_CORES" python3 "$HERE/http_clients.py" keepalive 127.0.0.1 "$port" 2000 1 \
        /appli/Tarnhill/PropertyV3.php 127.0.0.10-29
    # The same number of connections asking on and on: the latency of every answer.
    out=$(taskset -c "$CLIENT_CORES" wrk -t"$WRK_THREADS" -c2000 -d"${SECONDS_EACH}s" --latency \
        -s "$PEER/bench/get.lua" "http://127.0.0.1:$port/appli/Tarnhill/PropertyV3.php")
    printf '%-9s wrk 2000 connections %s req/s  p50 %s  p99 %s  %s\n' "$name" \
        "$(awk '/Requests\/sec/ {print $2}' <<<"$out")" "$(awk '$1=="50%" {print $2}' <<<"$out")" \
        "$(awk '$1=="99%" {print $2}' <<<"$out")" "$(grep CHECK <<<"$out")"
done
echo "tarnhill access log lines: $(grep -c . "$WORK/tarnhill-access.log")"
grep -iE "error|warn" "$WORK/tarnhill.log" | head -5 || true
