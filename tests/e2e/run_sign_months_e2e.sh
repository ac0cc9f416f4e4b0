#!/usr/bin/env bash
# The sign-in card in a 30-day and a 31-day month: the player's test clock starts on a chosen day
# (--clock-start) and the server follows it (--debug-client-clock). One sign each, checked on the server.
# usage: run_sign_months_e2e.sh <vesmora> <vesmora-server> <source dir> [screenshots folder]
set -u
E2E_NAME=sign-months
E2E_SHARED_CLOCK=1
E2E_SERVER_EXTRA="--config $3/tests/e2e/house-server.json"
. "$3/tests/e2e/lib.sh"
e2e_init "$1" "$2" "$3"
out=${4:-$E2E_TMP/months}
E2E_SHOTS=$E2E_TMP/shots  # its own screenshots, copied to $out under month names
mkdir -p "$out"
for month in 2026-04-15:30 2026-05-15:31; do
    day=${month%%:*} days=${month##*:}
    rm -rf "$E2E_TMP/writable" "$E2E_TMP/shots" "$E2E_DB"
    e2e_server_start
    e2e_player guide-$days "$E2E_SRC/tests/e2e/daily_guide.qa" "$E2E_ADDR" "$E2E_TMP/writable" --clock-start "$day"
    e2e_player sign-$days "$E2E_SRC/tests/e2e/sign_month.qa" "$E2E_ADDR" "$E2E_TMP/writable" --clock-start "$day"
    [ "$(e2e_count_status KRV_00001128 10000)" -ge 1 ] || e2e_fail "no sign in the $days-day month"
    for state in unsigned signed; do
        cp "$E2E_TMP/shots/sign-month-$state.png" "$out/sign-$days-$state.png" || e2e_fail "no $state card"
    done
    e2e_server_stop
done
e2e_log passed
