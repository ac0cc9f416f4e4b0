#!/usr/bin/env bash
# The demo script against a fresh development server on the player's clock.
# usage: run_demo.sh <vesmora> <vesmora-server> <source dir> [fault proxy]
set -u
E2E_NAME=demo
E2E_SHARED_CLOCK=1
E2E_SERVER_EXTRA="--config $3/tests/e2e/loop-server.json"
. "$3/tests/e2e/lib.sh"
e2e_init "$1" "$2" "$3"
e2e_server_start
e2e_player run "$E2E_SRC/tests/e2e/demo.qa"

[ "$(e2e_count KRV_00001144)" -eq 1 ] || e2e_fail "registered $(e2e_count KRV_00001144) times"
[ "$(e2e_count_status KRV_00001107 10000)" -eq 1 ] || e2e_fail "the first house was not built once"
[ "$(e2e_count_status KRV_00001129 10000)" -ge 1 ] || e2e_fail "the construction was never finished"
[ "$(e2e_count_status KRV_00001133 10000)" -eq 2 ] || e2e_fail "$(e2e_count_status KRV_00001133 10000) of 2 matches settled"
[ "$(grep -c 'status=[^1]' "$E2E_TMP/server.err")" -eq 0 ] || e2e_fail "the server refused requests: $(grep 'status=[^1]' "$E2E_TMP/server.err" | head -3)"
houses=$(e2e_sql "select count(*) from houses where owner in (select id from users where logon_name like 'vm%')")
[ "$houses" -eq 1 ] || e2e_fail "$houses houses for the new player"
shots=$(ls "$E2E_TMP/shots" | wc -l)
[ "$shots" -eq 11 ] || e2e_fail "$shots of 11 screenshots"
e2e_log passed
