#!/usr/bin/env bash
# The demo played over a phone's link: the player and the server on two simulated hosts
# of the lab (deploy/lab/lab.sh), the player's link shaped by a profile ("3G", "wifi").
# Reports the time from start to the main map and the error boxes the player met; checks
# the database holds every registration, build and settlement exactly once.
# usage: run_demo_link.sh <vesmora> <vesmora-server> <source dir> <profile>
set -u
profile=$4
E2E_NAME=demo-$profile
E2E_SHARED_CLOCK=1
E2E_SERVER_EXTRA="--config $3/tests/e2e/loop-server.json"
E2E_PLAYER_EXTRA="--stats"
. "$3/tests/e2e/lib.sh"
. "$3/deploy/lab/lab.sh"
lab_need 2>/dev/null || { lab_need; exit 77; }
e2e_init "$1" "$2" "$3"
trap 'e2e_cleanup; lab_down' EXIT
lab_up && lab_host srv 1 && lab_host phone 2 || e2e_fail "the lab did not start"
lab_profile phone "$profile" || e2e_fail "no profile $profile"
# The server and the player run on their hosts through wrappers the e2e helpers call.
printf '#!/bin/sh\nexec ip netns exec %s "%s" --host %s "$@"\n' "$(lab_ns srv)" "$2" "$(lab_addr 1)" >"$E2E_TMP/server-on-host"
printf '#!/bin/sh\nexec ip netns exec %s "%s" "$@"\n' "$(lab_ns phone)" "$1" >"$E2E_TMP/player-on-host"
chmod +x "$E2E_TMP/server-on-host" "$E2E_TMP/player-on-host"
E2E_SERVER=$E2E_TMP/server-on-host
E2E_PLAYER=$E2E_TMP/player-on-host
e2e_server_start
start=$(date +%s.%N)
e2e_player run "$E2E_SRC/tests/e2e/demo.qa"
end=$(date +%s.%N)

[ "$(e2e_count KRV_00001144)" -eq 1 ] || e2e_fail "registered $(e2e_count KRV_00001144) times"
[ "$(e2e_count_status KRV_00001107 10000)" -eq 1 ] || e2e_fail "the first house was not built once"
[ "$(e2e_count_status KRV_00001133 10000)" -eq 2 ] || e2e_fail "$(e2e_count_status KRV_00001133 10000) of 2 matches settled"
houses=$(e2e_sql "select count(*) from houses where owner in (select id from users where logon_name like 'vm%')")
[ "$houses" -eq 1 ] || e2e_fail "$houses houses for the new player"
# Start to the main map: the player's launch to its first screenshot there (the guide's).
main_s=$(python3 -c "import os,sys; print(round(os.path.getmtime(sys.argv[1]) - float(sys.argv[2]), 1))" \
  "$(e2e_shots)/02-main-guide0.png" "$start" 2>/dev/null)
failed=$(sed -n 's/.*requests sent [0-9]*, failed \([0-9]*\).*/\1/p' "$E2E_TMP/run.out")
[ "${failed:-x}" = 0 ] || e2e_fail "${failed:-?} requests failed (each an error box)"
e2e_log "on $profile: start to the main map ${main_s:-?} s, the whole demo $(printf %.1f "$(echo "$end - $start" | bc)") s, 0 error boxes"
e2e_log passed
