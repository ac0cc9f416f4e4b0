#!/usr/bin/env bash
# Capacity of one machine: simulated players against a deployment, stepped up.
#   bench/loadgen/capacity.sh sqlite|pg1|pg2|pg4 [steps] [hold seconds]
#   bench/loadgen/capacity.sh plot     (capacity.png in $CAPACITY_DIR from the runs made there)
# sqlite: one vesmora-server on an SQLite file. pgN: N processes on one PostgreSQL 15
# cluster (durable: fsync on) behind HAProxy (deploy/haproxy.cfg with N server lines).
# The descriptor limit (ulimit -n, 20,000 here) bounds the connections each process holds, so
# players close a connection after IDLE_CLOSE seconds unused (1), as a phone's HTTP stack does;
# they come from SOURCES loopback addresses (64); past PER_SIM players (3/4 of the limit) the
# simulator runs as several processes (SIMS), THREADS (4) threads in all.
# Results in $CAPACITY_DIR/<mode>/ (or $OUT_NAME; CAPACITY_DIR defaults to a new temporary
# folder, printed): steps.csv, report.json, loadgen.txt (one process: plot.png; several:
# part*.json, part*.txt). Exit 1 when a request erred.
set -euo pipefail
mode=${1:?sqlite, pg1, pg2, pg4 or plot}
steps=${2:-2000,5000,10000,15000,20000,30000,40000,50000}
hold=${3:-20}
src=$(cd "$(dirname "$0")/../.." && pwd)
bin=${VESMORA_BIN:-$src/build/release}
root=${CAPACITY_DIR:-$(mktemp -d /tmp/vcapacity-XXXXXX)}
out=$root/${OUT_NAME:-$mode}
pgbin=/usr/lib/postgresql/15/bin
if [ "$mode" = plot ]; then
  cd "$root"
  runs=()
  for f in */steps.csv; do [ -f "$f" ] && runs+=("${f%/steps.csv}"); done
  p99="" rps=""
  for m in "${runs[@]}"; do
    p99+="'$m/steps.csv' using 1:5 with linespoints title '$m p99', "
    rps+="'$m/steps.csv' using 1:2 axes x1y2 with lines dashtype 3 title '$m req/s', "
  done
  gnuplot <<PLOT
set terminal pngcairo size 1000,600 noenhanced
set output 'capacity.png'
set title 'vesmora-server on one machine (15 cores): p99 latency and throughput against players'
set xlabel 'concurrent players'
set ylabel 'p99 latency (ms, log)'
set logscale y
set y2label 'requests/s'
set ytics nomirror
set y2tics
set grid
set key left top
plot ${p99}50 with lines lc rgb 'red' dashtype 2 title '50 ms', ${rps%, }
PLOT
  echo "$root/capacity.png"
  exit 0
fi
rm -rf "$out" && mkdir -p "$out"
# One descriptor per open connection on each side (two per balanced one), and every
# process within the machine's limit (20,000 here): no process raises its hard limit.
ulimit -n "$(ulimit -Hn)"
nofile=$(ulimit -n)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  if [ -f "$out/pg/data/postmaster.pid" ]; then as_pg "$pgbin/pg_ctl" -D "$out/pg/data" -m fast -w stop >/dev/null 2>&1 || true; fi
}
trap cleanup EXIT
as_pg() { if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
wait_listening() { for _ in $(seq 300); do grep -q '^listening on' "$1" 2>/dev/null && return 0; sleep 0.1; done; cat "${1%.out}.err"; exit 1; }

# Behind the balancer the processes read its PROXY header (deploy/haproxy.cfg sends one).
python3 - "$src/bench/loadgen/server.json" "$out/server-lb.json" <<'PY'
import json, sys
c = json.load(open(sys.argv[1]))
c["throttle"].update({"trusted_proxies": ["127.0.0.1"], "proxy_protocol": True})
json.dump(c, open(sys.argv[2], "w"))
PY

start_server() {  # index db [config]; sets started_port
  started_port=$(free_port)
  "$bin/vesmora-server" --port "$started_port" --db "$2" --images "$src/server/images" \
    --config "${3:-$src/bench/loadgen/server.json}" >"$out/server$1.out" 2>/dev/null &
  pids+=($!)
  wait_listening "$out/server$1.out"
}

watch=()
case $mode in
  sqlite)
    start_server 1 "$out/vesmora.db"
    port=$started_port
    watch+=(--watch "server:${pids[0]}")
    ;;
  pg1|pg2|pg4)
    n=${mode#pg}
    mkdir -p "$out/pg" && chmod 700 "$out/pg"
    [ "$(id -u)" -ne 0 ] || chown postgres:postgres "$out/pg"
    as_pg "$pgbin/initdb" -D "$out/pg/data" -U postgres -A trust -E UTF8 --locale=C >"$out/pg/initdb.log"
    as_pg "$pgbin/pg_ctl" -D "$out/pg/data" -l "$out/pg/server.log" -w -t 60 start -o \
      "-k $out/pg -c listen_addresses='' -c max_connections=$((n * 16 + 20)) -c shared_buffers=1GB" >/dev/null
    as_pg "$pgbin/createdb" -h "$out/pg" -U postgres vesmora
    ports=()
    for i in $(seq "$n"); do
      start_server "$i" "host=$out/pg dbname=vesmora user=postgres" "$out/server-lb.json"
      ports+=("$started_port")
    done
    lb=$(free_port)
    # The deployment's balancer with only these limits changed: room for every player (the
    # global and frontend maxconn), and the per-address cap above what one of the simulator's
    # source addresses opens; a server line per process.
    room=$(( ($(ulimit -n) - 200) / 2 ))
    sed -E -e "s/^(\s+maxconn) [0-9]+$/\1 $room/" -e "s/(sc_conn_cur\(0\) gt) [0-9]+/\1 $room/" \
      -e '/^\s*server s[0-9]/d' "$src/deploy/haproxy.cfg" >"$out/haproxy.cfg"
    [ "$(grep -cE "maxconn $room$|gt $room " "$out/haproxy.cfg")" = 3 ] || { echo "capacity: deploy/haproxy.cfg changed; update the limits here"; exit 1; }
    [ "$(id -u)" -eq 0 ] || sed -i -E '/^\s*(user|group|chroot) /d' "$out/haproxy.cfg"
    for i in $(seq "$n"); do echo "    server s$i 127.0.0.1:${ports[$((i - 1))]} check" >>"$out/haproxy.cfg"; done
    VESMORA_LB_BIND=127.0.0.1:$lb haproxy -f "$out/haproxy.cfg" >/dev/null 2>&1 &
    hap=$!
    sleep 2
    port=$lb
    servers=$(IFS=,; echo "${pids[*]}")
    pids+=("$hap")
    watch+=(--watch "servers:$servers" --watch "postgres:$(head -1 "$out/pg/data/postmaster.pid")" --watch "haproxy:$hap")
    ;;
  *) echo "unknown mode $mode" >&2; exit 2 ;;
esac

# A simulator process holds one descriptor per player whose connection is open, up to all
# of them when answers slow down: past PER_SIM players (3/4 of the limit) the players are
# split over several processes started together, each its share of every step, and their
# reports merged (bench/loadgen/merge_parts.py).
IFS=, read -ra steplist <<<"$steps"
per=${PER_SIM:-$(( nofile * 3 / 4 ))}
last=${steplist[-1]}
sims=${SIMS:-$(( (last + per - 1) / per ))}
threads=${THREADS:-4}
[ "$sims" -ge 1 ] || sims=1
loadgen() {  # part steps threads seed outputs...
  "$bin/vesmora-loadgen" --port "$port" --profile "$src/bench/profiles/day.json" --steps "$2" --seed "$4" \
    --ramp "${RAMP:-10}" --arrival-rate "$(python3 -c "print(${ARRIVALS:-200} / $sims)")" --settle "${SETTLE:-10}" --hold "$hold" \
    --fail-on-error --stop-p99-ms 1000 --sources "${SOURCES:-64}" --idle-close "${IDLE_CLOSE:-1}" --threads "$3" "${@:5}"
}
rc=0
if [ "$sims" -eq 1 ]; then
  loadgen 1 "$steps" "$threads" 1 "${watch[@]}" --csv "$out/steps.csv" --report "$out/report.json" \
    --plot "$out/plot.png" >"$out/loadgen.txt" &
  lg=$!
  pids+=("$lg")
  wait "$lg" || rc=$?
  cat "$out/loadgen.txt"
  exit "$rc"
fi
lgs=()
for i in $(seq 0 $((sims - 1))); do
  share=""
  for n in "${steplist[@]}"; do share+="${share:+,}$(( n * (i + 1) / sims - n * i / sims ))"; done
  # The first process watches the others' CPU for the report.
  extra=(); [ "$i" -eq 0 ] && extra=("${watch[@]}")
  loadgen "$i" "$share" "$(( threads / sims > 1 ? threads / sims : 1 ))" "$((i + 1))" "${extra[@]}" \
    --report "$out/part$i.json" >"$out/part$i.txt" 2>&1 &
  lgs+=($!)
  pids+=($!)
done
for p in "${lgs[@]}"; do wait "$p" || rc=1; done
parts=(); for i in $(seq 0 $((sims - 1))); do parts+=("$out/part$i.json"); done
python3 "$src/bench/loadgen/merge_parts.py" --csv "$out/steps.csv" --report "$out/report.json" "${parts[@]}" \
  >"$out/loadgen.txt" || rc=1
cat "$out/loadgen.txt"
[ "$rc" -eq 0 ] || for i in $(seq 0 $((sims - 1))); do grep -E '^(  error|[0-9]+ answers)' "$out/part$i.txt" || tail -3 "$out/part$i.txt"; done
exit "$rc"
