#!/usr/bin/env bash
# The highly available layout on simulated hosts (deploy/lab/lab.sh): three etcd members,
# PostgreSQL nodes under Patroni with synchronous replication, two balancers (game and
# database), server hosts with two processes each, and simulator hosts.
#
#   source deploy/lab/cluster.sh; cluster_start BUILD_DIR; ...; lab_down
#
# Sizes: CLUSTER_DBS (2), CLUSTER_APPS (3), CLUSTER_SIMS (1). Passwords are made per run.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
src=$(cd "$here/../.." && pwd)
source "$here/lab.sh"

: "${CLUSTER_DBS:=2}" "${CLUSTER_APPS:=3}" "${CLUSTER_SIMS:=1}"
CLUSTER_ETCD=(etcd1 etcd2 etcd3)
CLUSTER_LBS=(lb1 lb2)

cluster_names() {  # the hosts of one role: db, app, sim
  local i
  case $1 in
    db) for i in $(seq "$CLUSTER_DBS"); do echo "db$i"; done ;;
    app) for i in $(seq "$CLUSTER_APPS"); do echo "app$i"; done ;;
    sim) for i in $(seq "$CLUSTER_SIMS"); do echo "sim$i"; done ;;
  esac
}
cluster_addr() { lab_addr "$(awk -v h="$1" '$1==h{print $2}' "$LAB_DIR/hosts")"; }

cluster_wait() {  # cluster_wait SECONDS WHAT CMD...
  local until=$((SECONDS + $1)) what=$2; shift 2
  while ! "$@" >/dev/null 2>&1; do
    if [ $SECONDS -ge $until ]; then echo "cluster: $what did not come up" >&2; return 1; fi
    sleep 0.2
  done
}

cluster_hosts() {
  local i
  for i in 1 2 3; do lab_host "etcd$i" $((10 + i)) || return 1; done
  for i in $(seq "$CLUSTER_DBS"); do lab_host "db$i" $((20 + i)) || return 1; done
  lab_host lb1 31 && lab_host lb2 32 || return 1
  for i in $(seq "$CLUSTER_APPS"); do lab_host "app$i" $((40 + i)) || return 1; done
  for i in $(seq "$CLUSTER_SIMS"); do lab_host "sim$i" $((50 + i)) || return 1; done
}

cluster_etcd() {
  local h initial=""
  for h in "${CLUSTER_ETCD[@]}"; do initial+="${initial:+,}$h=http://$(cluster_addr "$h"):2380"; done
  for h in "${CLUSTER_ETCD[@]}"; do
    local a; a=$(cluster_addr "$h")
    lab_exec "$h" etcd --name "$h" --data-dir "$LAB_DIR/$h.etcd" \
      --listen-client-urls "http://$a:2379" --advertise-client-urls "http://$a:2379" \
      --listen-peer-urls "http://$a:2380" --initial-advertise-peer-urls "http://$a:2380" \
      --initial-cluster "$initial" --initial-cluster-state new --initial-cluster-token "vlab$LAB_ID" \
      >"$LAB_DIR/$h.log" 2>&1 &
  done
  cluster_wait 30 "etcd" lab_exec etcd1 curl -sf "http://$(cluster_addr etcd1):2379/health"
}

cluster_patroni() {
  local h etcd_hosts=""
  for h in "${CLUSTER_ETCD[@]}"; do etcd_hosts+="${etcd_hosts:+,}$(cluster_addr "$h"):2379"; done
  chmod 755 "$LAB_DIR"
  for h in $(cluster_names db); do
    local a; a=$(cluster_addr "$h")
    mkdir -p "$LAB_DIR/$h.pg" && chown postgres "$LAB_DIR/$h.pg" && chmod 700 "$LAB_DIR/$h.pg"
    sed -e "s|@NAME@|$h|; s|@ADDR@|$a|g; s|@HOME@|$LAB_DIR/$h.pg|g; s|@ETCD_HOSTS@|$etcd_hosts|" \
        -e "s|@NET@|$LAB_NET|g; s|@REPL_PASSWORD@|$CLUSTER_REPL_PASSWORD|; s|@SUPER_PASSWORD@|$CLUSTER_SUPER_PASSWORD|" \
        "$src/deploy/ha/patroni.yml" >"$LAB_DIR/$h.yml"
    chown postgres "$LAB_DIR/$h.yml"; chmod 600 "$LAB_DIR/$h.yml"
    lab_exec "$h" runuser -u postgres -- patroni "$LAB_DIR/$h.yml" >"$LAB_DIR/$h.log" 2>&1 &
  done
  cluster_wait 90 "a PostgreSQL leader" cluster_leader
  local leader; leader=$(cluster_leader)
  lab_exec "$leader" runuser -u postgres -- psql -qX -h "$LAB_DIR/$leader.pg" -d postgres -v ON_ERROR_STOP=1 \
    -c "CREATE ROLE vesmora LOGIN PASSWORD '$CLUSTER_DB_PASSWORD'" -c "CREATE DATABASE vesmora OWNER vesmora" \
    >>"$LAB_DIR/$leader.log" 2>&1 || { echo "cluster: cannot create the game's database" >&2; return 1; }
  # Every node streaming: the synchronous standby is there before any write is acknowledged.
  cluster_wait 90 "the synchronous standby" cluster_sync_standby
}

# The node Patroni names the leader (its /primary answers 200).
cluster_leader() {
  local h
  for h in $(cluster_names db); do
    if lab_exec lb1 curl -sf -m 1 -o /dev/null "http://$(cluster_addr "$h"):8008/primary"; then echo "$h"; return 0; fi
  done
  return 1
}
cluster_sync_standby() {
  local h
  for h in $(cluster_names db); do
    lab_exec lb1 curl -sf -m 1 -o /dev/null "http://$(cluster_addr "$h"):8008/sync" && return 0
  done
  return 1
}

cluster_balancers() {
  local h i servers="" dbs=""
  for h in $(cluster_names app); do
    for i in 1 2; do servers+="    server $h-$i $(cluster_addr "$h"):$((8079 + i)) check\n"; done
  done
  for h in $(cluster_names db); do dbs+="    server $h $(cluster_addr "$h"):5432 check\n"; done
  sed -e "s|^    # @SERVERS@.*|$servers|" -e "s|^    # @DATABASES@.*|$dbs|" "$src/deploy/ha/haproxy.cfg" >"$LAB_DIR/haproxy.cfg"
  for h in "${CLUSTER_LBS[@]}"; do
    local a; a=$(cluster_addr "$h")
    lab_exec "$h" env VESMORA_LB_BIND="$a:8080" VESMORA_DB_BIND="$a:5432" \
      haproxy -f "$LAB_DIR/haproxy.cfg" >"$LAB_DIR/$h.log" 2>&1 &
    echo $! >"$LAB_DIR/pids/$h.haproxy"
  done
  # A balancer takes every server for up until its first checks: wait until both send
  # every new connection to the leader.
  for h in "${CLUSTER_LBS[@]}"; do cluster_wait 20 "the database route of $h" cluster_writable "$h"; done
}

cluster_writable() {  # cluster_writable LB: a few new connections through it all reach the leader
  local i
  for i in 1 2 3 4; do
    [ "$(lab_exec sim1 env PGPASSWORD="$CLUSTER_DB_PASSWORD" psql -qAtX -c "SELECT pg_is_in_recovery()" \
      "host=$(cluster_addr "$1") port=5432 dbname=vesmora user=vesmora connect_timeout=2")" = f ] || return 1
  done
}

# The servers reach the database through either balancer; libpq tries them in turn and
# takes the first that accepts writes. Half the processes name lb2 first (cluster_conninfo 2),
# so that one balancer does not carry every query.
cluster_conninfo() {
  local a b; a=$(cluster_addr lb1); b=$(cluster_addr lb2)
  [ "${1:-1}" = 2 ] && { local t=$a; a=$b; b=$t; }
  echo "host=$a,$b port=5432,5432 dbname=vesmora user=vesmora target_session_attrs=read-write connect_timeout=2"
}

cluster_servers() {
  local bin=$1 h i
  sed -e "s|@LB1@|$(cluster_addr lb1)|; s|@LB2@|$(cluster_addr lb2)|" "$src/deploy/ha/vesmora-server.json" >"$LAB_DIR/server.json"
  # The lab's own figures: cheap password hashing and open throttles, so that thousands of
  # simulated players register fast (bench/loadgen/server.json); the deployment's overlay on top.
  python3 - "$src/bench/loadgen/server.json" "$LAB_DIR/server.json" >"$LAB_DIR/server-lab.json" <<'PY'
import json, sys
def merge(a, b):
    for k, v in b.items():
        a[k] = merge(a.get(k, {}), v) if isinstance(v, dict) and isinstance(a.get(k), dict) else v
    return a
print(json.dumps(merge(json.load(open(sys.argv[1])), json.load(open(sys.argv[2])))))
PY
  for h in $(cluster_names app); do
    for i in 1 2; do
      lab_exec "$h" env PGPASSWORD="$CLUSTER_DB_PASSWORD" "$bin/vesmora-server" --host "$(cluster_addr "$h")" \
        --port $((8079 + i)) --db "$(cluster_conninfo "$i")" --images "$src/server/images" \
        --config "$LAB_DIR/server-lab.json" >"$LAB_DIR/$h-$i.log" 2>&1 &
    done
  done
  # The processes take connections from the balancers only (PROXY protocol): ask through them.
  for h in "${CLUSTER_LBS[@]}"; do
    cluster_wait 30 "the servers behind $h" lab_exec sim1 curl -sf -m 1 "http://$(cluster_addr "$h"):8080/health"
  done
  for h in $(cluster_names app); do
    for i in 1 2; do cluster_wait 10 "$h-$i" lab_exec "$h" bash -c "exec 3<>/dev/tcp/$(cluster_addr "$h")/$((8079 + i))"; done
  done
}

# psql on the leader as the superuser (the checker's reads).
cluster_psql() {
  local leader; leader=$(cluster_leader) || return 1
  lab_exec "$leader" runuser -u postgres -- psql -qAtX -h "$LAB_DIR/$leader.pg" -d vesmora "$@"
}

cluster_start() {
  local bin=$1
  CLUSTER_REPL_PASSWORD=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
  CLUSTER_SUPER_PASSWORD=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
  CLUSTER_DB_PASSWORD=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
  lab_up && cluster_hosts && cluster_etcd && cluster_patroni && cluster_balancers && cluster_servers "$bin"
}
