#!/usr/bin/env bash
# The demo played over a phone's link: the player and the server on two simulated hosts
# of the lab (deploy/lab/lab.sh), the player's link shaped by a profile ("3G", "wifi",
# "clear") or broken once during the walk ("tunnel": the first match's settlement is
# caught in it; "switch": a new address while the drawn video plays; E2E_LINK_AT). Reports the time from
# start to the main map and the error boxes the player met; checks the database holds
# every registration, build and settlement exactly once.
# usage: run_demo_link.sh <vesmora> <vesmora-server> <source dir> <profile>
set -u
E2E_LINK=$4
E2E_NAME=demo-$E2E_LINK
# The tunnel catches the first settlement; the switch comes while the drawn video plays.
if [ "$E2E_LINK" = switch ]; then E2E_LINK_AT=${E2E_LINK_AT:-KRV_00001125}; else E2E_LINK_AT=${E2E_LINK_AT:-KRV_00001133}; fi
E2E_SHARED_CLOCK=1
E2E_SERVER_EXTRA="--config $3/tests/e2e/loop-server.json"
. "$3/tests/e2e/lib.sh"
e2e_init "$1" "$2" "$3"
e2e_server_start
start=$(date +%s.%N)
e2e_player run "$E2E_SRC/tests/e2e/demo.qa"
end=$(date +%s.%N)

[ "$(e2e_count_status KRV_00001144 10000)" -eq 1 ] || e2e_fail "registered $(e2e_count_status KRV_00001144 10000) times"
[ "$(e2e_count_status KRV_00001107 10000)" -eq 1 ] || e2e_fail "the first house was not built once"
[ "$(e2e_count_status KRV_00001133 10000)" -eq 2 ] || e2e_fail "$(e2e_count_status KRV_00001133 10000) of 2 matches settled"
# The tunnel's settlement was carried out although its answer was lost; "settle again" got the
# stored answer.
if [ "$E2E_LINK" = tunnel ]; then
    [ "$(e2e_count_replayed KRV_00001133)" -eq 1 ] || e2e_fail "the settlement settled again was not answered from the stored reply"
fi
# Two draws, one per match; the one a switch caught in flight was drawn once, "draw again" got
# the stored answer.
[ "$(e2e_count_status KRV_00001125 10000)" -eq 2 ] || e2e_fail "$(e2e_count_status KRV_00001125 10000) of 2 draws"
if [ "$E2E_LINK" = switch ] && [ -n "${E2E_LINK_CATCH:-}" ]; then
    [ "$(e2e_count_replayed KRV_00001125)" -eq 1 ] || e2e_fail "the draw drawn again was not answered from the stored reply"
fi
users=$(e2e_sql "select count(*) from users where logon_name like 'vm%'")
[ "$users" -eq 1 ] || e2e_fail "$users accounts registered"
houses=$(e2e_sql "select count(*) from houses where owner in (select id from users where logon_name like 'vm%')")
[ "$houses" -eq 1 ] || e2e_fail "$houses houses for the new player"
e2e_link_check
# The figure as first published: to the first screenshot on the main map (the guide's, 2 s on).
shot_s=$(python3 -c "import os,sys; print(round(os.path.getmtime(sys.argv[1]) - float(sys.argv[2]), 1))" \
  "$(e2e_shots)/02-main-guide0.png" "$start" 2>/dev/null)
e2e_log "the first screenshot on the main map ${shot_s:-?} s, the whole demo $(printf %.1f "$(echo "$end - $start" | bc)") s"
e2e_log passed
