#!/usr/bin/env bash
# vesmora-server against a bare Boost.Beast server (bench/server/bare_hello.cpp), both measured out
# of process by wrk on the same cores: message 3 (user info, a read on SQLite) with 1 and N socket
# loops, and the bare "hello", alternated over ROUNDS rounds; prints req/s, p99 and the server's
# CPU time per request of each, and the median ratio server/bare.
#   bench/server/wrk_compare.sh BUILD_DIR SOURCE_DIR [seconds 10] [rounds 3] [connections 64] [loops 4]
# The servers share cores 0..loops-1 and wrk has the next ones when the machine has them. Output
# goes to a temporary folder; exit 1 when a run fails or any request errs.
set -euo pipefail
build=$1
src=$2
secs=${3:-10}
rounds=${4:-3}
conns=${5:-64}
loops=${6:-4}
command -v wrk >/dev/null || { echo "wrk_compare: wrk missing (scripts/deps.sh installs it)"; exit 77; }
[ -x "$build/bare_hello" ] || { echo "wrk_compare: $build/bare_hello missing (Debian libboost-dev)"; exit 77; }
dir=$(mktemp -d /tmp/vwrk-XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT

cores=$(nproc)
pin_srv=() pin_wrk=()
if [ "$cores" -ge $((loops * 2)) ]; then
  pin_srv=(taskset -c "0-$((loops - 1))")
  pin_wrk=(taskset -c "$loops-$((loops * 2 - 1))")
fi

wait_listening() {  # file -> the port
  for _ in $(seq 200); do grep -q "^listening on" "$1" 2>/dev/null && break; sleep 0.05; done
  sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$1"
}

start_game() {  # name io_threads -> sets port_<name>
  python3 - "$src/bench/loadgen/server.json" "$dir/$1.json" "$2" <<'PY'
import json, sys
c = json.load(open(sys.argv[1]))
c["limits"]["io_threads"] = int(sys.argv[3])
json.dump(c, open(sys.argv[2], "w"))
PY
  "${pin_srv[@]}" "$build/vesmora-server" --port 0 --db "$dir/$1.db" --images "$src/server/images" \
    --config "$dir/$1.json" >"$dir/$1.out" 2>"$dir/$1.log" &
  pids+=($!)
  eval "pid_$1=$!"
  eval "port_$1=$(wait_listening "$dir/$1.out")"
}
start_game one 1
start_game many "$loops"
"${pin_srv[@]}" "$build/bare_hello" 0 "$loops" >"$dir/bare.out" &
pids+=($!)
pid_bare=$!
port_bare=$(wait_listening "$dir/bare.out")

api() {  # port key value -> the answer (cookies in $dir/jar)
  curl -s --max-time 5 -b "$dir/jar" -c "$dir/jar" --data-binary "jsonstr={\"key\":\"$2\",\"value\":$3}" \
    "http://127.0.0.1:$1/API.asmx/AnchorAPI"
}
script() {  # port name: a logged-in player's message 3, as wrk's Lua
  rm -f "$dir/jar"
  local reg logon pwd login id cookie
  reg=$(api "$1" KRV_00001144 '{"RGCK":"wrk"}')
  logon=$(sed -n 's/.*"LogonName":"\([^"]*\)".*/\1/p' <<<"$reg")
  pwd=$(sed -n 's/.*"LogonPwd":"\([^"]*\)".*/\1/p' <<<"$reg")
  login=$(api "$1" KRV_00001102 "{\"ACTS\":\"$logon\",\"LAPS\":\"$pwd\",\"LGCK\":\"wrk\"}")
  id=$(sed -n 's/.*"Krvos":\([0-9]*\).*/\1/p' <<<"$login")
  cookie=$(awk '$6 == "VSID" {print $7}' "$dir/jar")
  [ -n "$id" ] && [ -n "$cookie" ] || { echo "wrk_compare: no player on port $1: $login"; exit 1; }
  cat >"$dir/$2.lua" <<LUA
wrk.method = "POST"
wrk.body = 'jsonstr={"key":"KRV_00001103","value":{"Krvos":"$id"}}'
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
wrk.headers["Cookie"] = "VSID=$cookie"
LUA
}
script "$port_one" one
script "$port_many" many
echo 'wrk.method = "GET"' >"$dir/bare.lua"

cpu_ticks() {  # pid -> its user and system CPU time so far, in clock ticks
  awk '{print $14 + $15}' "/proc/$1/stat"
}

measure() {  # name round -> "rps p99_ms cpu_us_per_request" in $dir/<name>.<round>
  local port pid t0 path=/API.asmx/AnchorAPI
  eval "port=\$port_$1 pid=\$pid_$1"
  t0=$(cpu_ticks "$pid")
  [ "$1" != bare ] || path=/
  "${pin_wrk[@]}" wrk -t "$loops" -c "$conns" -d "${secs}s" --latency -s "$dir/$1.lua" "http://127.0.0.1:$port$path" \
    >"$dir/$1.wrk.$2"
  echo "cpu_ticks $(($(cpu_ticks "$pid") - t0))" >>"$dir/$1.wrk.$2"
  if grep -qE "Non-2xx|Socket errors" "$dir/$1.wrk.$2"; then
    echo "wrk_compare: $1 had errors:"; cat "$dir/$1.wrk.$2"; exit 1
  fi
  # One line: requests/s, the 99th percentile in ms and the server's CPU time per request in us.
  awk -v hz="$(getconf CLK_TCK)" '/Requests\/sec:/ {rps = $2}
       / requests in / {n = $1}
       $1 == "cpu_ticks" {ticks = $2}
       $1 == "99%" {v = $2; u = v; sub(/[0-9.]+/, "", u); sub(/[a-z]+$/, "", v);
                    p99 = u == "us" ? v / 1000 : u == "s" ? v * 1000 : v}
       END {printf "%.0f %.2f %.1f\n", rps, p99, (n > 0 ? ticks * 1e6 / hz / n : 0)}' "$dir/$1.wrk.$2" >"$dir/$1.$2"
}
for r in $(seq "$rounds"); do
  for name in bare many one; do measure "$name" "$r"; done
done

python3 - "$dir" "$rounds" "$conns" "$loops" "$secs" <<'PY'
import statistics, sys
d, rounds, conns, loops, secs = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5]
runs = {n: [tuple(map(float, open(f"{d}/{n}.{r}").read().split())) for r in range(1, rounds + 1)] for n in ("bare", "one", "many")}
print(f"wrk, {conns} keep-alive connections, {secs} s per run, {rounds} rounds; servers on {loops} cores")
labels = {"bare": "bare Boost.Beast hello", "one": "vesmora-server message 3, 1 loop", "many": f"vesmora-server message 3, {loops} loops"}
for n in ("bare", "one", "many"):
    rps = [r[0] for r in runs[n]]
    p99 = [r[1] for r in runs[n]]
    cpu = [r[2] for r in runs[n]]
    print(f"{labels[n]}: {statistics.median(rps):.0f} req/s (runs {', '.join(f'{x:.0f}' for x in rps)}), "
          f"p99 {statistics.median(p99):.2f} ms, CPU {statistics.median(cpu):.1f} us a request")
for n in ("one", "many"):
    ratios = [runs[n][i][0] / runs["bare"][i][0] for i in range(rounds)]
    print(f"ratio {labels[n]} / bare: median {statistics.median(ratios):.2f} (rounds {', '.join(f'{x:.2f}' for x in ratios)})")
PY
