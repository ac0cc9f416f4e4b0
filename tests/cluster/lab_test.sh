#!/usr/bin/env bash
# The lab on its own: hosts reach each other, a link's delay and a phone profile show in
# the round trip, a cut host is unreachable until healed, and an interrupted script
# leaves no namespace, process or folder behind; the same for the bridge links of capacity runs.
set -uo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
source "$src/deploy/lab/lab.sh"
lab_need 2>/dev/null || { lab_need; exit 77; }
fail=0
check() { if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1"; fail=1; fi; }

# Milliseconds of the median TCP connect from host a to b's port 9 listener (-1: none).
rtt() {
  lab_exec a python3 - "$(lab_addr 2)" <<'PY'
import socket, sys, time
r = []
for _ in range(7):
    t = time.monotonic()
    try:
        socket.create_connection((sys.argv[1], 7000), timeout=1.5).close()
        r.append((time.monotonic() - t) * 1000)
    except OSError:
        pass
print(int(sorted(r)[len(r) // 2]) if len(r) >= 4 else -1)
PY
}

# A listener on host b's port 7000 that takes and closes every connection, for rtt.
listen_on_b() {
  lab_exec b python3 -c "
import socket
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(('$(lab_addr 2)', 7000)); s.listen(64)
while True: s.accept()[0].close()" &
  sleep 0.5
}

run_lab() {  # in a child, so that its interruption can be tried
  trap lab_down EXIT
  trap 'exit 130' INT TERM
  lab_up && lab_host a 1 && lab_host b 2 || exit 1
  echo "lab id $LAB_ID"
  # Held inside the lab, so that lab_down ends it too.
  [ -n "${HOLD:-}" ] && { echo held; lab_exec a sleep 60 & wait $!; }
  listen_on_b
  echo "plain $(rtt)"
  lab_link_all "delay 25+10"; echo "delayed $(rtt)"
  lab_link_all "delay 0"; lab_profile a 3G; echo "3G $(rtt)"
  lab_profile a clear; lab_cut a; echo "cut $(rtt)"
  lab_heal; echo "healed $(rtt)"
}

out=$( (run_lab) 2>&1 ); echo "$out"
LAB_ID=$(echo "$out" | awk '$1=="lab"{print $3}'); LAB_DIR=/tmp/vlab-$LAB_ID
get() { echo "$out" | awk -v k="$1" '$1==k{print $2}'; }
check "hosts reach each other" '[ "$(get plain)" -ge 0 ] && [ "$(get plain)" -lt 20 ]'
check "a delay of 25 ± 10 ms on both links: a round trip of about 100 ms" '[ "$(get delayed)" -ge 60 ] && [ "$(get delayed)" -le 160 ]'
check "3G on one side: a round trip of about 300 ms" '[ "$(get 3G)" -ge 220 ] && [ "$(get 3G)" -le 420 ]'
check "a cut host is unreachable" '[ "$(get cut)" = -1 ]'
check "healed, it is reachable again" '[ "$(get healed)" -ge 0 ] && [ "$(get healed)" -lt 20 ]'
check "nothing left after a run" '! ip netns list | grep -q "^vlab$LAB_ID-" && [ ! -e "$LAB_DIR" ]'

# The bridge links of capacity runs: reach and cuts the same, shaping refused, its core
# namespace gone afterwards.
bridge_lab() {
  trap lab_down EXIT
  lab_up && lab_host a 1 && lab_host b 2 || exit 1
  echo "lab id $LAB_ID"
  listen_on_b
  echo "plain $(rtt)"
  lab_link a "delay 25" 2>/dev/null && echo "shaped yes" || echo "shaped no"
  lab_cut a; echo "cut $(rtt)"
  lab_heal; echo "healed $(rtt)"
}
out=$(LAB_LINKS=bridge bash -c "source '$src/deploy/lab/lab.sh'; $(declare -f rtt listen_on_b bridge_lab); bridge_lab" 2>&1); echo "$out"
LAB_ID=$(echo "$out" | awk '$1=="lab"{print $3}'); LAB_DIR=/tmp/vlab-$LAB_ID
check "bridge: hosts reach each other" '[ "$(get plain)" -ge 0 ] && [ "$(get plain)" -lt 20 ]'
check "bridge: links are not shaped" '[ "$(get shaped)" = no ]'
check "bridge: a cut host is unreachable, then healed" '[ "$(get cut)" = -1 ] && [ "$(get healed)" -ge 0 ]'
check "bridge: nothing left after a run" '! ip netns list | grep -q "^vlab$LAB_ID-" && [ ! -e "$LAB_DIR" ]'

# Interrupted while it holds the lab: still nothing left.
HOLD=1 bash -c "source '$src/deploy/lab/lab.sh'; $(declare -f rtt listen_on_b run_lab); run_lab" >"/tmp/vlab-held.$$" 2>&1 &
child=$!
for _ in $(seq 150); do grep -q held "/tmp/vlab-held.$$" && break; sleep 0.1; done
LAB_ID=$(sed -n 's/^lab id \([0-9]*\)$/\1/p' "/tmp/vlab-held.$$"); LAB_DIR=/tmp/vlab-$LAB_ID; rm -f "/tmp/vlab-held.$$"
check "the held lab was up" '[ -n "$LAB_ID" ] && ip netns list | grep -q "^vlab$LAB_ID-b"'
kill -TERM "$child"; wait "$child"
check "nothing left after an interruption" '! ip netns list | grep -q "^vlab$LAB_ID-" && [ ! -e "$LAB_DIR" ]'
exit $fail
