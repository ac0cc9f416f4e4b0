#!/usr/bin/env bash
# One run, side by side: the single SQLite process; one process on PostgreSQL without and
# with the balancer; two and four processes on PostgreSQL behind HAProxy (deploy/haproxy.cfg).
# 64 keep-alive connections, one player each: user info (a read) and a purchase (a write).
# Usage: bench/server/scale_run.sh [BUILD_DIR] [SECONDS] [CONNECTIONS]
# On a machine of 12 cores or more each server process gets a core of its own, as if each
# ran on its own machine, PostgreSQL six and the balancer and the load generator the rest, so
# that one process is the bound and the figures show what more processes add; VESMORA_SCALE_PIN=0
# lets every component use every core.
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$src/build/release}" && pwd)
secs=${2:-5}
conns=${3:-64}
server=$build/vesmora-server
loadgen=$build/vesmora_server_load
if [ ! -x /usr/lib/postgresql/15/bin/initdb ] || ! command -v haproxy >/dev/null; then
  echo "scale_run: PostgreSQL 15 and HAProxy are needed (scripts/deps.sh installs them)"; exit 77
fi
dir=$(mktemp -d /tmp/vscale-XXXXXX)
chmod 711 "$dir"  # the cluster folder inside belongs to postgres
pids=()
stop_all() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  pids=()
  nservers=0
}
cleanup() {
  stop_all
  VESMORA_PG_OPTIONS= "$src/tests/server/pg_cluster.sh" stop "$dir/pg"
  rm -rf "$dir"
}
trap cleanup EXIT
cores=$(nproc)
pinned=0
pin_db=() pin_rest=()
layout="no pinning"
if [ "${VESMORA_SCALE_PIN:-1}" = 1 ] && [ "$cores" -ge 12 ]; then
  pinned=1
  pin_db=(taskset -c 4-9)
  pin_rest=(taskset -c "10-$((cores - 1))")
  layout="server process i on core i, PostgreSQL on cores 4-9, HAProxy and the load generator on 10-$((cores - 1))"
fi
VESMORA_PG_OPTIONS="-c shared_buffers=512MB" "${pin_db[@]}" "$src/tests/server/pg_cluster.sh" start "$dir/pg"

# The deployment overlay; cheap password hashing, players rich enough to buy all run long, the
# login throttles off (every player registers from one address). Processes behind the balancer
# read its PROXY header; a process spoken to directly does not.
python3 - "$src/deploy/vesmora-server.json" "$dir" <<'PY'
import json, sys
c = json.load(open(sys.argv[1]))
c["accounts"] = {"pwhash_opslimit": 1, "pwhash_memlimit": 8192, "start_diamonds": 1000000000}
for b in ("register_per_address", "login_per_address", "login_per_account", "wrong_passwords_per_account"):
    c["throttle"][b] = {"burst": 0}
json.dump(c, open(sys.argv[2] + "/config.json", "w"))
c["throttle"]["proxy_protocol"] = False
json.dump(c, open(sys.argv[2] + "/direct.json", "w"))
PY

nservers=0
start_server() {  # name db [config] -> sets ${name}_addr
  local pin=()
  [ "$pinned" = 0 ] || pin=(taskset -c "$nservers")
  "${pin[@]}" "$server" --port 0 --db "$2" --config "${3:-$dir/config.json}" --images "$src/server/images" \
    >"$dir/$1.out" 2>/dev/null &
  pids+=($!)
  nservers=$((nservers + 1))
  for _ in $(seq 200); do grep -q "^listening on" "$dir/$1.out" 2>/dev/null && break; sleep 0.05; done
  eval "$1_addr=$(sed -n 's/^listening on //p' "$dir/$1.out")"
}
balance() {  # addresses... -> sets lb_addr
  local port n=0
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  grep -v '^\s*server s[0-9]' "$src/deploy/haproxy.cfg" | grep -v 'log stderr' | grep -v 'option httplog' | grep -Ev '^\s*(user|group|chroot) ' >"$dir/haproxy.cfg"
  for a in "$@"; do n=$((n + 1)); echo "    server s$n $a check" >>"$dir/haproxy.cfg"; done
  VESMORA_LB_BIND=127.0.0.1:$port "${pin_rest[@]}" haproxy -db -f "$dir/haproxy.cfg" 2>"$dir/haproxy.log" &
  pids+=($!)
  lb_addr=127.0.0.1:$port
  for _ in $(seq 200); do curl -fs "http://$lb_addr/health" >/dev/null 2>&1 && break; sleep 0.05; done
  sleep 2.5  # every process passes its health checks (rise 2, every second)
}
pgdb() {  # name -> a fresh database's connection string
  psql -q -h "$dir/pg" -U postgres -d postgres -c "CREATE DATABASE $1"
  echo "host=$dir/pg user=postgres dbname=$1"
}
cpu_snapshot() { grep '^cpu[0-9]' /proc/stat >"$dir/cpu.$1"; }
cpu_busy() {  # how busy each group of cores was between the snapshots (every process of the machine)
  python3 - "$dir/cpu.a" "$dir/cpu.b" "$pinned" "$cores" <<'PY'
import sys
def read(p):
    out = {}
    for line in open(p):
        f = line.split()
        v = list(map(int, f[1:]))
        out[int(f[0][3:])] = (sum(v) - v[3] - v[4], sum(v))
    return out
a, b, pinned, cores = read(sys.argv[1]), read(sys.argv[2]), sys.argv[3] == "1", int(sys.argv[4])
def busy(cs):
    d = [(b[c][0] - a[c][0], b[c][1] - a[c][1]) for c in cs]
    return 100.0 * sum(x for x, _ in d) / max(1, sum(t for _, t in d))
if pinned:
    print("    cores busy: servers 0-3 %.0f%%, PostgreSQL 4-9 %.0f%%, balancer + load 10-%d %.0f%%"
          % (busy(range(0, 4)), busy(range(4, 10)), cores - 1, busy(range(10, cores))))
else:
    print("    cores busy: %.0f%%" % busy(range(cores)))
PY
}
run() {  # label target
  cpu_snapshot a
  "${pin_rest[@]}" "$loadgen" --target "$2" "$conns" "$secs" "$1"
  cpu_snapshot b
  cpu_busy
}

echo "$conns keep-alive connections, one player each, $secs s per message; $cores cores ($layout), load $(cut -d' ' -f1 /proc/loadavg)"
start_server lite "$dir/game.db" "$dir/direct.json"
run "SQLite, 1 process" "$lite_addr"
stop_all

db=$(pgdb one)
start_server p1 "$db" "$dir/direct.json"
run "PostgreSQL, 1 process, direct" "$p1_addr"
stop_all
start_server p1 "$db"
balance "$p1_addr"
run "PostgreSQL, 1 process, HAProxy" "$lb_addr"
stop_all

for n in 2 4; do
  db=$(pgdb "n$n")
  addrs=()
  for i in $(seq "$n"); do start_server "p$i" "$db"; eval "addrs+=(\$p${i}_addr)"; done
  balance "${addrs[@]}"
  run "PostgreSQL, $n processes, HAProxy" "$lb_addr"
  stop_all
done
