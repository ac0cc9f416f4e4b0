#!/usr/bin/env bash
# A new player's houses against a fresh development server: the guide builds
# the first house and leads through its menu into the gallery (house.qa); once
# the first profit cycle is full, a second start collects it, upgrades and
# decorates the house (house_profit.qa), and the gold shown matches the server's.
# usage: run_house_e2e.sh <vesmora> <vesmora-server> <source dir>
#
# The server runs with tests/e2e/house-server.json over its defaults: the first
# house, the first upgrade and decoration 1 finish on the server at once (the
# client still counts its 2 s), so the player's test clock, which runs ahead of
# real time, never asks to finish early; gold starts below 10 000, where the
# figure is shown digit for digit.
set -u
E2E_NAME=house
config=$3/tests/e2e/house-server.json
E2E_SERVER_EXTRA="--config $config"
. "$3/tests/e2e/lib.sh"
e2e_init "$1" "$2" "$3"

e2e_server_start

player_sql() { e2e_sql "SELECT $1 FROM users WHERE id = (SELECT MAX(id) FROM users)"; }
house_sql() { e2e_sql "SELECT $1 FROM houses WHERE owner = (SELECT MAX(id) FROM users)"; }

e2e_player run1 "$E2E_SRC/tests/e2e/house.qa"
[ "$(e2e_count_status KRV_00001107 10000)" -eq 1 ] || e2e_fail "the guide did not build exactly one house"
[ "$(e2e_count_status KRV_00001129 10000)" -eq 1 ] || e2e_fail "the construction was not finished once"
[ "$(house_sql 'COUNT(*)')" -eq 1 ] || e2e_fail "the player owns $(house_sql 'COUNT(*)') houses"
[ "$(player_sql gold)" -eq 8000 ] || e2e_fail "the server holds $(player_sql gold) gold after the build"

# The profit cycle runs on the server's wall clock; the coin must be ready
# (strictly past the cycle) when the second start lists the house.
cycle=$(grep -o '"2": *[0-9]*' "$config" | grep -o '[0-9]*$')
begin=$(house_sql begin_time)
for _ in $(seq 200); do
    [ $(( $(date +%s) - begin )) -gt "$cycle" ] && break
    sleep 0.1
done
[ $(( $(date +%s) - begin )) -gt "$cycle" ] || e2e_fail "the server's profit cycle did not fill"

e2e_player run2 "$E2E_SRC/tests/e2e/house_profit.qa"
[ "$(e2e_count_status KRV_00001122 10000)" -eq 1 ] || e2e_fail "the profit was not collected once"
[ "$(e2e_count_status KRV_00001108 10000)" -eq 1 ] || e2e_fail "the house was not upgraded once"
[ "$(e2e_count_status KRV_00001109 10000)" -eq 1 ] || e2e_fail "the house was not decorated once"
[ "$(e2e_count_status KRV_00001129 10000)" -eq 3 ] || e2e_fail "not every operation was finished"
refused=$(grep -c 'status=[0-9]* KRV_ERROR' "$E2E_TMP/server.err")
[ "$refused" -eq 0 ] || e2e_fail "$refused requests were refused"
[ "$(house_sql 'level || "/" || type || "/" || op_type')" = "2/1/0" ] ||
    e2e_fail "the house is $(house_sql 'level || "/" || type || "/" || op_type') (level/type/operation)"
# The figure the player showed last is the server's gold.
gold=$(player_sql gold)
# Dumps land in the screenshots folder.
shown=$(tr -d '\n' <"$(e2e_shots)/house-final.json" | grep -o '"name" : "CMainLayer_gold"[^}]*' | grep -o '"text" : "[^"]*"' |
        grep -o '[0-9]*')
[ "$gold" -eq 5200 ] || e2e_fail "the server holds $gold gold at the end"
[ "$shown" = "$gold" ] || e2e_fail "the player shows \"$shown\" gold, the server holds $gold"
e2e_log "passed"
