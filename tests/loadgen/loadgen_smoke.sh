#!/usr/bin/env bash
# A short run of simulated players against a fresh SQLite server: the simulator works
# and no request errs (refusals the rules explain are fine). Under a minute of wall time.
#   loadgen_smoke.sh VESMORA_SERVER VESMORA_LOADGEN SOURCE_DIR
set -euo pipefail
server=$1 loadgen=$2 src=$3
work=$(mktemp -d)
cleanup() { [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
"$server" --port 0 --db "$work/smoke.db" --images "$src/server/images" \
  --config "$src/bench/loadgen/smoke-server.json" >"$work/out" 2>"$work/err" &
pid=$!
for _ in $(seq 100); do grep -q '^listening on' "$work/out" 2>/dev/null && break; sleep 0.1; done
port=$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$work/out")
[ -n "$port" ] || { echo "server did not start"; cat "$work/err"; exit 1; }
"$loadgen" --port "$port" --profile "$src/bench/profiles/smoke.json" --steps 150,300 --ramp 4 --settle 2 --hold 12 \
  --max-seconds 50 --watch "server:$pid" --report "$work/report.json" --fail-on-error
# Every part of a player's day was played and answered.
python3 - "$work/report.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))
seen = set()
for s in r["steps"]:
    seen |= {k for k, m in s["messages"].items() if m["rate"] > 0}
want = ["1121 keep-alive", "1103 user info", "1104 house list", "1122 collect", "1126 match start",
        "1133 settlement", "1125 dice draw", "1130 flower", "1136 friend list", "1166 grab", "1115 rank list",
        "1116 shop", "1127 sign-in calendar"]
missing = [w for w in want if w not in seen]
if missing:
    sys.exit("never answered: " + ", ".join(missing))
if r["total_errors"] != 0:
    sys.exit("errors: %s" % r.get("error_kinds"))
print("loadgen smoke: %d answers, no errors" % r["total_answers"])
PY
