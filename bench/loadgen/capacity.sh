#!/usr/bin/env bash
# Capacity of one machine: simulated players against a deployment, stepped up.
#   bench/loadgen/capacity.sh sqlite|pg1|pg2|pg4 [steps] [hold seconds]
#   bench/loadgen/capacity.sh plot     (capacity.png in $CAPACITY_DIR from the runs made there)
# sqlite: one vesmora-server on an SQLite file. pgN: N processes on one PostgreSQL 15
# cluster (durable: fsync on) behind HAProxy (deploy/haproxy.cfg with N server lines).
# The descriptor limit (ulimit -n) bounds the connections each process holds, so players
# close a connection after IDLE_CLOSE seconds unused (1), as a phone's HTTP stack does; they
# come from SOURCES loopback addresses (64).
# Results in $CAPACITY_DIR/<mode>/ (or $OUT_NAME; CAPACITY_DIR defaults to a new temporary
# folder, printed): steps.csv, report.json, plot.png, loadgen.txt. Exit 1 when a request erred.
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
# One descriptor per player on each side (and two per balanced connection).
ulimit -Hn 1048576 2>/dev/null || true
ulimit -n "$(ulimit -Hn)"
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

"$bin/vesmora-loadgen" --port "$port" --profile "$src/bench/profiles/day.json" --steps "$steps" \
  --ramp "${RAMP:-10}" --arrival-rate "${ARRIVALS:-200}" --settle "${SETTLE:-10}" --hold "$hold" --fail-on-error --stop-p99-ms 1000 --sources "${SOURCES:-64}" --idle-close "${IDLE_CLOSE:-1}" --threads "${THREADS:-4}" \
  "${watch[@]}" --csv "$out/steps.csv" --report "$out/report.json" --plot "$out/plot.png" >"$out/loadgen.txt" &
lg=$!
pids+=("$lg")
rc=0
wait "$lg" || rc=$?
cat "$out/loadgen.txt"
exit "$rc"
