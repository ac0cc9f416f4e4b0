#!/usr/bin/env bash
# A throwaway PostgreSQL 15 cluster for the tests: pg_cluster.sh start|stop DIR.
# Socket only (listen_addresses='', the socket in DIR), durability off: never for real data.
set -euo pipefail
bin=/usr/lib/postgresql/15/bin
cmd=${1:?start or stop}
dir=${2:?folder}
# PostgreSQL refuses to run as root; CI runs as root.
as_pg() { if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }
stop() {
  if [ -f "$dir/data/postmaster.pid" ]; then as_pg "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true; fi
  rm -rf "$dir"
}
case $cmd in
  start)
    if [ ! -x "$bin/initdb" ]; then echo "pg_cluster: no PostgreSQL 15 under $bin; the PostgreSQL tests skip"; exit 0; fi
    stop
    mkdir -p "$dir"
    chmod 700 "$dir"
    [ "$(id -u)" -ne 0 ] || chown postgres:postgres "$dir"
    as_pg "$bin/initdb" -D "$dir/data" -U postgres -A trust -E UTF8 --locale=C --no-sync >"$dir/initdb.log" 2>&1 ||
      { cat "$dir/initdb.log"; exit 1; }
    as_pg "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 start -o \
      "-k $dir -c listen_addresses='' -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=400 -c shared_buffers=32MB" \
      >/dev/null || { cat "$dir/server.log"; exit 1; }
    touch "$dir/ready"
    ;;
  stop) stop ;;
  *) echo "usage: pg_cluster.sh start|stop DIR" >&2; exit 2 ;;
esac
