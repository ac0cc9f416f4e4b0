#!/usr/bin/env bash
# A real Prometheus scrapes the server's admin listener: a registration the test sends shows up in
# Prometheus' own query API as vesmora_requests_total{key="KRV_00001144"}.
# Usage: prometheus_scrape.sh VESMORA_SERVER
set -euo pipefail
server=$1
command -v prometheus >/dev/null || { echo "prometheus is not installed (scripts/deps.sh installs it)"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/vesmora-prom.XXXXXX")
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

"$server" --port 0 --admin-port 0 --db "$work/game.db" --images "$work" >"$work/server.out" 2>"$work/server.err" &
pids+=($!)
for _ in $(seq 100); do grep -q '^admin on' "$work/server.out" 2>/dev/null && break; sleep 0.1; done
api=$(sed -n 's/^listening on //p' "$work/server.out")
admin=$(sed -n 's/^admin on //p' "$work/server.out")
[ -n "$admin" ] || { cat "$work/server.err"; echo "the server did not open its admin listener"; exit 1; }

prom=$(free_port)
cat >"$work/prometheus.yml" <<YML
global:
  scrape_interval: 1s
scrape_configs:
  - job_name: vesmora
    static_configs:
      - targets: ['$admin']
YML
prometheus --config.file="$work/prometheus.yml" --storage.tsdb.path="$work/tsdb" \
    --web.listen-address="127.0.0.1:$prom" >"$work/prometheus.log" 2>&1 &
pids+=($!)

curl -sf -o /dev/null --data-urlencode 'jsonstr={"key":"KRV_00001144","value":{"RGCK":"prometheus-test"}}' \
    "http://$api/API.asmx/AnchorAPI" || { echo "the registration failed"; exit 1; }

query='vesmora_requests_total{key="KRV_00001144",result="answered"}'
for _ in $(seq 120); do
    answer=$(curl -sf -G --data-urlencode "query=$query" "http://127.0.0.1:$prom/api/v1/query" || true)
    if echo "$answer" | grep -q '"value":\[[0-9.]*,"1"\]'; then
        echo "prometheus: $query = 1, scraped from $admin"
        exit 0
    fi
    sleep 0.5
done
echo "prometheus never saw the request: $answer"
tail -5 "$work/prometheus.log"
exit 1
