#!/usr/bin/env bash
# Capacity across simulated hosts: the highly available layout (deploy/lab/cluster.sh: three
# etcd, two PostgreSQL nodes under Patroni with synchronous replication, two balancers, three
# server hosts × two processes) with the simulator on hosts of its own, players spread over
# both balancers.
#   bench/loadgen/capacity_lab.sh BUILD_DIR [steps] [hold seconds]
# Defaults: 20000,50000,100000 players, 20 s each. Every simulator process stays under the
# 20,000 descriptors a process may hold here: PER_SIM players (15,000) a host, one process
# each. The hosts share a kernel bridge (LAB_LINKS=bridge): the user-space switches of the
# fault runs would bound the run, not the game. Results in $OUT (default a new temporary
# folder): steps.csv, report.json, loadgen.txt, part*.json/txt. Exit 1 when a request erred.
set -uo pipefail
bin=$(cd "${1:?build folder}" && pwd)
steps=${2:-20000,50000,100000}
hold=${3:-20}
src=$(cd "$(dirname "$0")/../.." && pwd)
out=${OUT:-$(mktemp -d /tmp/vcaplab-XXXXXX)}
mkdir -p "$out"
IFS=, read -ra steplist <<<"$steps"
per=${PER_SIM:-15000}
last=${steplist[-1]}
export CLUSTER_SIMS=$(( (last + per - 1) / per ))
[ "$CLUSTER_SIMS" -le 9 ] || { echo "capacity_lab: at most 9 simulator hosts (PER_SIM=$per)"; exit 2; }
export LAB_LINKS=bridge
source "$src/deploy/lab/cluster.sh"
if ! lab_need 2>/dev/null || ! command -v etcd >/dev/null || ! command -v patroni >/dev/null || \
   ! command -v haproxy >/dev/null || [ ! -x /usr/lib/postgresql/15/bin/postgres ]; then
  lab_need; echo "capacity_lab: needs root, etcd-server, patroni, haproxy, postgresql-15 (scripts/deps.sh)"; exit 77
fi
trap 'lab_down' EXIT
trap 'exit 130' INT TERM
ulimit -n 20000
cluster_start "$bin" || { echo "capacity_lab: the cluster did not start"; tail -20 "$LAB_DIR"/*.log; exit 1; }

nspids() { local h p=""; for h in "$@"; do p+="${p:+,}$(ip netns pids "$(lab_ns "$h")" | paste -sd,)"; done; echo "$p"; }
# shellcheck disable=SC2046
watch=(--watch "servers:$(nspids $(cluster_names app))" --watch "postgres:$(nspids $(cluster_names db))"
       --watch "haproxy:$(nspids "${CLUSTER_LBS[@]}")" --watch "etcd:$(nspids "${CLUSTER_ETCD[@]}")")
sims=$CLUSTER_SIMS
lgs=() parts=()
i=0
for h in $(cluster_names sim); do
  share=""
  for n in "${steplist[@]}"; do share+="${share:+,}$(( n * (i + 1) / sims - n * i / sims ))"; done
  extra=(); [ "$i" -eq 0 ] && extra=("${watch[@]}")
  # Started without a function in between, so that $! is the simulator itself.
  ip netns exec "$(lab_ns "$h")" bash -c 'ulimit -n 20000; exec "$@"' loadgen "$bin/vesmora-loadgen" \
    --host "$(cluster_addr lb1),$(cluster_addr lb2)" --port 8080 --profile "$src/bench/profiles/day.json" \
    --steps "$share" --seed $((i + 1)) --ramp "${RAMP:-10}" --settle "${SETTLE:-10}" --hold "$hold" \
    --arrival-rate "$(python3 -c "print(${ARRIVALS:-400} / $sims)")" --idle-close "${IDLE_CLOSE:-1}" \
    --threads "${THREADS:-1}" --max-players 100000 --fail-on-error --stop-p99-ms 1000 "${extra[@]}" \
    --report "$out/part$i.json" >"$out/part$i.txt" 2>&1 &
  lgs+=($!)
  parts+=("$out/part$i.json")
  i=$((i + 1))
done
rc=0
for p in "${lgs[@]}"; do wait "$p" || rc=1; done
python3 "$src/bench/loadgen/merge_parts.py" --csv "$out/steps.csv" --report "$out/report.json" "${parts[@]}" \
  >"$out/loadgen.txt" || rc=1
echo "layout: ${#CLUSTER_ETCD[@]} etcd, $CLUSTER_DBS PostgreSQL (Patroni, synchronous), ${#CLUSTER_LBS[@]} balancers," \
  "$CLUSTER_APPS server hosts × 2 processes, $sims simulator hosts" >>"$out/loadgen.txt"
cat "$out/loadgen.txt"
if [ "$rc" -ne 0 ]; then
  for i in $(seq 0 $((sims - 1))); do grep -E '^(  error|[0-9]+ answers)' "$out/part$i.txt" || tail -3 "$out/part$i.txt"; done
fi
echo "results in $out"
exit "$rc"
