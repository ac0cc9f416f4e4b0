#!/usr/bin/env bash
# Fault runs on the highly available layout (deploy/lab/cluster.sh): the player simulator
# plays against both balancers while the lab, one after another,
#   delay      delays every link (host to host 50 ± 20 ms each way)
#   app        cuts one server host off
#   balancer   kills one balancer
#   partition  cuts the PostgreSQL leader off (it is demoted; its standby takes over)
#   leader     kill -9s every process of the PostgreSQL leader's host
# then tests/cluster/check_writes.py compares the simulator's log of acknowledged writes
# with the database, and reports per fault the time without writes, the requests failed
# and the players who saw an error box.
#
#   tests/cluster/fault_run.sh BUILD_DIR [PLAYERS] [SECONDS_PER_FAULT] [FAULTS...]
# Defaults: 150 players, 12 s a fault, every fault (the test command's size); more on demand,
# e.g. 2000 players and 30 s. Results in $OUT (default BUILD_DIR/cluster-faults).
set -uo pipefail
bin=$(cd "$1" && pwd); players=${2:-150}; hold=${3:-12}; shift $(( $# < 3 ? $# : 3 ))
faults=("$@"); [ ${#faults[@]} -gt 0 ] || faults=(delay app balancer partition leader)
tests=$(cd "$(dirname "$0")" && pwd); src=$(cd "$tests/../.." && pwd)
: "${OUT:=$bin/cluster-faults}"
source "$src/deploy/lab/cluster.sh"
if ! lab_need 2>/dev/null || ! command -v etcd >/dev/null || ! command -v patroni >/dev/null || \
   ! command -v haproxy >/dev/null || [ ! -x /usr/lib/postgresql/15/bin/postgres ]; then
  lab_need; echo "fault run: needs root, etcd-server, patroni, haproxy, postgresql-15 (scripts/deps.sh)"; exit 77
fi
rm -rf "$OUT"; mkdir -p "$OUT/log" "$OUT/db"
trap 'lab_down' EXIT
trap 'exit 130' INT TERM

cluster_start "$bin" || { echo "fault run: the cluster did not start"; tail -20 "$LAB_DIR"/*.log; exit 1; }
started=$SECONDS
at() { echo $((SECONDS - started)); }

# Players arrive over half a hold, settle, then the faults follow one another.
ramp=$(( hold / 2 > 3 ? hold / 2 : 3 ))
# The simulator plays until the faults are over (a partition's heal waits for the old leader).
total=$(( ramp + 5 + hold * (${#faults[@]} * 2 + 1) + 60 * ${#faults[@]} ))
# Started without a function in between, so that $! is the simulator itself.
ip netns exec "$(lab_ns sim1)" bash -c "ulimit -n 20000; exec '$bin/vesmora-loadgen' --host '$(cluster_addr lb1),$(cluster_addr lb2)' --port 8080 \
  --profile '$src/bench/profiles/day.json' --players $players --ramp $ramp --settle 5 --hold $((total - ramp - 5)) \
  --arrival-rate 100 --threads 1 --write-log '$OUT/log/writes' --report '$OUT/loadgen.json'" >"$OUT/loadgen.txt" 2>&1 &
sim=$!
sleep $((ramp + 5))
echo "quiet $(at) $(( $(at) + hold ))" >>"$OUT/faults"
sleep "$hold"

for f in "${faults[@]}"; do
  start=$(at)
  case $f in
    delay) lab_link_all "delay 25+10" ;;
    app) lab_cut app1 ;;
    balancer) kill -9 "$(cat "$LAB_DIR/pids/lb1.haproxy")" ;;
    partition) old=$(cluster_leader); lab_cut "$old" ;;
    leader) old=$(cluster_leader); lab_kill_host "$old" ;;
  esac
  sleep "$hold"
  case $f in
    delay) lab_link_all "delay 0" ;;
    app) lab_heal ;;
    partition) lab_heal; cluster_wait 60 "the old leader back as a standby" cluster_sync_standby ;;
  esac
  echo "$f $start $(at)" >>"$OUT/faults"
  echo "$f: $(at) s, leader $(cluster_leader || echo none)"
  sleep "$hold"
done
kill -TERM "$sim" 2>/dev/null; wait "$sim"
tail -3 "$OUT/loadgen.txt"

# The database as the leader has it now.
cluster_psql -F, -c "SELECT id, sign_count, gold, diamonds, power FROM users" >"$OUT/db/users.csv"
cluster_psql -F, -c "SELECT user_id, mall_id, count FROM bag" >"$OUT/db/bag.csv"
cluster_psql -F, -c "SELECT user_id, anchor_id, value FROM intimacy" >"$OUT/db/intimacy.csv"
cluster_psql -F, -c "SELECT house_id, grabber FROM grabs" >"$OUT/db/grabs.csv"
python3 "$tests/check_writes.py" --log "$OUT/log" --db "$OUT/db" --config "$src/server/config/vesmora-server.json" \
  --faults "$OUT/faults" --report "$OUT/report.json"
checked=$?
# And every balance is the sum of its ledger rows (what `vesmora-server admin ledger-check` checks).
diffs=$(cluster_psql -c "SELECT COUNT(*) FROM (
  SELECT u.id FROM users u LEFT JOIN ledger l ON l.user_id=u.id AND l.kind='gold'
    GROUP BY u.id, u.gold HAVING u.gold<>COALESCE(SUM(l.amount), 0)
  UNION ALL SELECT u.id FROM users u LEFT JOIN ledger l ON l.user_id=u.id AND l.kind='diamonds'
    GROUP BY u.id, u.diamonds HAVING u.diamonds<>COALESCE(SUM(l.amount), 0)
  UNION ALL SELECT u.id FROM users u LEFT JOIN ledger l ON l.user_id=u.id AND l.kind='power'
    GROUP BY u.id, u.power HAVING u.power<>COALESCE(SUM(l.amount), 0)
  UNION ALL SELECT k.user_id FROM (SELECT user_id, mall_id FROM bag UNION SELECT user_id, item FROM ledger WHERE kind='item') k
    LEFT JOIN bag b ON b.user_id=k.user_id AND b.mall_id=k.mall_id
    LEFT JOIN (SELECT user_id, item, SUM(amount) AS total FROM ledger WHERE kind='item' GROUP BY user_id, item) s
      ON s.user_id=k.user_id AND s.item=k.mall_id
    WHERE COALESCE(b.count, 0)<>COALESCE(s.total, 0)) d")
echo "ledger: $diffs balance(s) differ from their ledger rows"
[ "$checked" -eq 0 ] && [ "$diffs" = 0 ]
