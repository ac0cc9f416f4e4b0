#!/usr/bin/env bash
# Two vesmora-server processes on one PostgreSQL database behind HAProxy (deploy/haproxy.cfg);
# one process is killed in the middle of a player's run. Every answer must still come, and the
# database must hold each write exactly once.
# Usage: balancer_e2e.sh SERVER_BINARY SOURCE_DIR. Exit 77 (skipped) without PostgreSQL or HAProxy.
set -euo pipefail
server=$1
src=$2
if [ ! -x /usr/lib/postgresql/15/bin/initdb ] || ! command -v haproxy >/dev/null; then
  echo "balancer_e2e: PostgreSQL 15 or HAProxy missing (scripts/deps.sh installs them)"; exit 77
fi
dir=$(mktemp -d /tmp/vlb-XXXXXX)
chmod 711 "$dir"  # the cluster folder inside belongs to postgres
pids=()
cleanup() {
  local rc=$?
  if [ "$rc" -ne 0 ]; then tail -n 20 "$dir"/*.log "$dir"/*.out 2>/dev/null || true; fi
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  "$src/tests/server/pg_cluster.sh" stop "$dir/pg"
  rm -rf "$dir"
}
trap cleanup EXIT
"$src/tests/server/pg_cluster.sh" start "$dir/pg"
psql -q -h "$dir/pg" -U postgres -d postgres -c "CREATE DATABASE game"
db="host=$dir/pg user=postgres dbname=game"
q() { psql -qtA -h "$dir/pg" -U postgres -d game -c "$1"; }

# The deployment overlay, with cheap password hashing for the test.
python3 - "$src/deploy/vesmora-server.json" "$dir/config.json" <<'PY'
import json, sys
c = json.load(open(sys.argv[1]))
c["accounts"] = {"pwhash_opslimit": 1, "pwhash_memlimit": 8192}
json.dump(c, open(sys.argv[2], "w"))
PY

start_server() {  # name
  "$server" --port 0 --db "$db" --config "$dir/config.json" --images "$src/server/images" \
    >"$dir/$1.out" 2>"$dir/$1.log" &
  pids+=($!)
  eval "$1_pid=$!"
  for _ in $(seq 100); do grep -q "^listening on" "$dir/$1.out" 2>/dev/null && break; sleep 0.05; done
  eval "$1_addr=$(sed -n 's/^listening on //p' "$dir/$1.out")"
}
start_server a
start_server b
lb_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cfg=$src/deploy/haproxy.cfg
if [ "$(id -u)" -ne 0 ]; then  # only root can drop to the balancer's user and folder
  sed -E '/^\s*(user|group|chroot) /d' "$cfg" >"$dir/haproxy.cfg"
  cfg=$dir/haproxy.cfg
fi
VESMORA_LB_BIND=127.0.0.1:$lb_port VESMORA_SERVER_1=$a_addr VESMORA_SERVER_2=$b_addr \
  haproxy -db -f "$cfg" 2>"$dir/haproxy.log" &
pids+=($!)
lb=http://127.0.0.1:$lb_port
for _ in $(seq 100); do curl -fs "$lb/health" >/dev/null 2>&1 && break; sleep 0.05; done
curl -fs "$lb/health" >/dev/null

jar=$dir/cookies
api() {  # key value-json -> the answer
  curl -s --max-time 5 -b "$jar" -c "$jar" --data-binary "jsonstr={\"key\":\"$1\",\"value\":$2}" "$lb/API.asmx/AnchorAPI"
}
expect_ok() {
  local a
  a=$(api "$1" "$2")
  case $a in *'"MegSte":10000'*) ;; *) echo "balancer_e2e: $1 answered: ${a:-nothing}"; exit 1 ;; esac
  printf '%s' "$a"
}
reg=$(expect_ok KRV_00001144 '{"RGCK":"e2e"}')
logon=$(sed -n 's/.*"LogonName":"\([^"]*\)".*/\1/p' <<<"$reg")
pwd=$(sed -n 's/.*"LogonPwd":"\([^"]*\)".*/\1/p' <<<"$reg")
login=$(expect_ok KRV_00001102 "{\"ACTS\":\"$logon\",\"LAPS\":\"$pwd\",\"LGCK\":\"e2e\"}")
id=$(sed -n 's/.*"Krvos":\([0-9]*\).*/\1/p' <<<"$login")

bought=0
for i in $(seq 1 16); do
  if [ "$i" -eq 7 ]; then  # one process dies in the middle of the run
    grep -q "KRV_00001117" "$dir/a.log" || { echo "balancer_e2e: requests were not spread"; exit 1; }
    kill -9 "$a_pid"
    { wait "$a_pid"; } 2>/dev/null || true
  fi
  expect_ok KRV_00001103 "{\"Krvos\":\"$id\"}" >/dev/null
  expect_ok KRV_00001117 "{\"Krvos\":\"$id\",\"MLID\":\"3\",\"PRCT\":\"1\"}" >/dev/null
  bought=$((bought + 1))
  expect_ok KRV_00001121 "{\"Krvos\":\"$id\",\"LGCK\":\"e2e\"}" >/dev/null
done
expect_ok KRV_00001128 "{\"Krvos\":\"$id\"}" >/dev/null
case $(api KRV_00001128 "{\"Krvos\":\"$id\"}") in *KRV_ERROR_2807*) ;; *) echo "balancer_e2e: signed twice"; exit 1 ;; esac

[ "$(q "SELECT count FROM bag WHERE user_id=$id AND mall_id=3")" = "$bought" ] || { echo "balancer_e2e: bag"; exit 1; }
[ "$(q "SELECT diamonds FROM users WHERE id=$id")" = "$((100 - 5 * bought))" ] || { echo "balancer_e2e: diamonds"; exit 1; }
[ "$(q "SELECT sign_count FROM users WHERE id=$id")" = "1" ] || { echo "balancer_e2e: sign count"; exit 1; }
grep -q "KRV_00001117" "$dir/b.log" || { echo "balancer_e2e: the live process answered nothing"; exit 1; }
echo "balancer_e2e: $bought purchases through the balancer, one process killed, nothing lost or doubled"
