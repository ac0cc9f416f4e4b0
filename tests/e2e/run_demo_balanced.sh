#!/usr/bin/env bash
# The demo walk through HAProxy (deploy/haproxy.cfg) against two server processes sharing
# one database on a throwaway PostgreSQL cluster; one process is killed while the player
# plays its first match. The player must carry on to the end, and the database must hold
# every write of the walk exactly once.
# usage: run_demo_balanced.sh <vesmora> <vesmora-server> <source dir>. Exit 77 (skipped)
# without PostgreSQL 15 or HAProxy.
set -u
if [ ! -x /usr/lib/postgresql/15/bin/initdb ] || ! command -v haproxy >/dev/null; then
  echo "e2e demo_balanced: PostgreSQL 15 or HAProxy missing (scripts/deps.sh installs them)"; exit 77
fi
E2E_NAME=demo_balanced
. "$3/tests/e2e/lib.sh"
e2e_init "$1" "$2" "$3"
chmod 711 "$E2E_TMP"  # the cluster folder inside belongs to postgres
pg=$E2E_TMP/pg
pids=()
balanced_cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done
  "$E2E_SRC/tests/server/pg_cluster.sh" stop "$pg"
  e2e_cleanup
}
trap balanced_cleanup EXIT
"$E2E_SRC/tests/server/pg_cluster.sh" start "$pg" >/dev/null || e2e_fail "the PostgreSQL cluster did not start"
psql -q -h "$pg" -U postgres -d postgres -c "CREATE DATABASE game" || e2e_fail "no database"
db="host=$pg user=postgres dbname=game"
sql() { psql -qtA -h "$pg" -U postgres -d game -c "$1"; }

# The demo's server (loop-server.json) with the deployment overlay, on its own clock: the
# first house is built at once instead of waiting out the player's test clock.
python3 - "$E2E_SRC" "$E2E_TMP/config.json" <<'PY' || e2e_fail "no configuration"
import json, sys
src = sys.argv[1]
c = json.load(open(src + "/tests/e2e/loop-server.json"))
for k, v in json.load(open(src + "/deploy/vesmora-server.json")).items():
    c.setdefault(k, {}).update(v)
build = json.load(open(src + "/server/config/vesmora-server.json"))["houses"]["build_seconds"]
c["houses"] = {"build_seconds": [0] + build[1:]}
json.dump(c, open(sys.argv[2], "w"))
PY

start_server() {  # name -> ${name}_pid, ${name}_addr
  "$E2E_SERVER" --port 0 --db "$db" --config "$E2E_TMP/config.json" --images "$E2E_SRC/server/images" \
    >"$E2E_TMP/$1.out" 2>"$E2E_TMP/$1.err" &
  pids+=($!)
  eval "$1_pid=$!"
  for _ in $(seq 200); do grep -q "^listening on" "$E2E_TMP/$1.out" 2>/dev/null && break; sleep 0.05; done
  eval "$1_addr=$(sed -n 's/^listening on //p' "$E2E_TMP/$1.out")"
}
start_server a
start_server b
[ -n "$a_addr" ] && [ -n "$b_addr" ] || e2e_fail "a server did not start"
lb_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cfg=$E2E_SRC/deploy/haproxy.cfg
if [ "$(id -u)" -ne 0 ]; then  # only root can drop to the balancer's user and folder
  sed -E '/^\s*(user|group|chroot) /d' "$cfg" >"$E2E_TMP/haproxy.cfg"
  cfg=$E2E_TMP/haproxy.cfg
fi
VESMORA_LB_BIND=127.0.0.1:$lb_port VESMORA_SERVER_1=$a_addr VESMORA_SERVER_2=$b_addr \
  haproxy -db -f "$cfg" 2>"$E2E_TMP/haproxy.log" &
pids+=($!)
lb=127.0.0.1:$lb_port
for _ in $(seq 200); do curl -fs "http://$lb/health" >/dev/null 2>&1 && break; sleep 0.05; done
sleep 2  # both processes pass their health checks (rise 2, every second)

e2e_player_bg run "$E2E_SRC/tests/e2e/demo_balanced.qa" "$lb"
player=$E2E_BG_PID
# The first match has started (the answer is on its way): process a dies while it is played.
for _ in $(seq 600); do
  grep -q "^KRV_00001126 .*status=10000" "$E2E_TMP/a.err" "$E2E_TMP/b.err" && break
  kill -0 "$player" 2>/dev/null || break
  sleep 0.05
done
grep -q "^KRV_00001126 .*status=10000" "$E2E_TMP/a.err" "$E2E_TMP/b.err" || e2e_fail "no match started"
sleep 0.2
[ "$(grep -c . "$E2E_TMP/a.err")" -gt 0 ] || e2e_fail "process a answered nothing before it was killed"
kill -9 "$a_pid"
wait "$a_pid" 2>/dev/null
b_before=$(grep -c . "$E2E_TMP/b.err")
e2e_player_wait "$player" run

cat "$E2E_TMP/a.err" "$E2E_TMP/b.err" >"$E2E_TMP/server.err"
[ "$(grep -c . "$E2E_TMP/b.err")" -gt "$b_before" ] || e2e_fail "the live process answered nothing after the kill"
[ "$(e2e_count KRV_00001144)" -eq 1 ] || e2e_fail "registered $(e2e_count KRV_00001144) times"
[ "$(e2e_count_status KRV_00001107 10000)" -eq 1 ] || e2e_fail "the first house was not built once"
[ "$(e2e_count_status KRV_00001126 10000)" -eq 2 ] || e2e_fail "$(e2e_count_status KRV_00001126 10000) of 2 matches started"
[ "$(e2e_count_status KRV_00001133 10000)" -eq 2 ] || e2e_fail "$(e2e_count_status KRV_00001133 10000) of 2 matches settled"
[ "$(grep -c 'status=[^1]' "$E2E_TMP/server.err")" -eq 0 ] ||
  e2e_fail "the servers refused requests: $(grep 'status=[^1]' "$E2E_TMP/server.err" | head -3)"
# In the database: one player, one house, no match left open, each settlement's draw taken.
[ "$(sql "select count(*) from users where logon_name like 'vm%'")" -eq 1 ] || e2e_fail "not one new player"
[ "$(sql "select count(*) from houses h join users u on u.id=h.owner where u.logon_name like 'vm%'")" -eq 1 ] ||
  e2e_fail "not one house for the new player"
[ "$(sql "select match_pending from users where logon_name like 'vm%'")" -eq 0 ] || e2e_fail "a match is left open"
shots=$(ls "$E2E_TMP/shots" | wc -l)
[ "$shots" -eq 10 ] || e2e_fail "$shots of 10 screenshots"
e2e_log "passed: $(grep -c . "$E2E_TMP/server.err") requests, process a killed after $(grep -c . "$E2E_TMP/a.err")"
