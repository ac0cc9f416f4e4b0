#!/usr/bin/env bash
# Fault runs against the development server behind the fault proxy.
# usage: run_faults.sh <vesmora> <vesmora-server> <source dir> <fault proxy> <scenario>
# Scenarios: loading, kickoff, garble, house, settlement, settlement_lost,
# purchase_lost, dice, session, stale_login, shop_box (docs/loop.md).
set -u
scenario=$5
E2E_NAME=fault-$scenario
E2E_RECORD=1  # a failed run leaves its recordings (lib.sh, e2e_keep_report)
# Cheap password hashing and open videos (docs/loop.md).
E2E_SERVER_EXTRA="--config $3/tests/e2e/loop-server.json"
. "$3/tests/e2e/lib.sh"
e2e_init "$1" "$2" "$3" "$4"
qa=$E2E_SRC/tests/e2e

# The server stops under the request that names $1: the proxy drops it, the
# server is stopped, its database checked by $2 (a function), then started
# again on the same database and the proxy pointed at it.
restart_under() {
    e2e_proxy_expect "cut $1"
    e2e_server_stop
    "$2"
    e2e_server_start
    e2e_proxy_send "upstream $E2E_ADDR"
}

# Registered players' logon names start with "vm"; the seeded demo world's do not.
one_player() {
    local n
    n=$(e2e_sql "select count(*) from users where logon_name like 'vm%'")
    [ "$n" -eq 1 ] || e2e_fail "$n registered players in the database, expected 1"
}

new_player="(select id from users where logon_name like 'vm%')"
new_houses() { e2e_sql "select count(*) from houses where owner in $new_player"; }
new_gold() { e2e_sql "select gold from users where id in $new_player"; }
no_house() {
    one_player
    [ "$(new_houses)" -eq 0 ] || e2e_fail "a house stands though its build was cut"
    [ "$(new_gold)" -eq 20000 ] || e2e_fail "$(new_gold) gold after a cut build, expected 20000"
}
intimacy() { e2e_sql "select coalesce(sum(value), 0) from intimacy where user_id in $new_player"; }
unsettled() {
    one_player
    [ "$(e2e_sql "select match_pending from users where id in $new_player")" -ne 0 ] ||
        e2e_fail "the cut settlement closed the pending match"
    [ "$(new_gold)" -eq 19000 ] || e2e_fail "$(new_gold) gold after a cut settlement, expected 19000"
    [ "$(intimacy)" -eq 0 ] || e2e_fail "intimacy $(intimacy) after a cut settlement"
}

settled_once() {
    one_player
    [ "$(e2e_sql "select match_pending from users where id in $new_player")" -eq 0 ] ||
        e2e_fail "the match is still pending"
    local gold
    gold=$(new_gold)
    [ "$gold" -eq 18900 ] || [ "$gold" -eq 19100 ] || e2e_fail "$gold gold after one settled match"
    [ "$(intimacy)" -eq 4 ] || [ "$(intimacy)" -eq 10 ] || e2e_fail "intimacy $(intimacy) after one settled match"
}

case "$scenario" in
loading)
    e2e_server_start
    e2e_proxy_start "$E2E_ADDR" --cut KRV_00001106
    e2e_player_bg run "$qa/fault_loading.qa" "$E2E_PROXY_ADDR"
    restart_under KRV_00001106 one_player
    e2e_player_wait "$E2E_BG_PID" run
    one_player
    [ "$(e2e_count KRV_00001144)" -eq 1 ] || e2e_fail "registered $(e2e_count KRV_00001144) times"
    [ "$(e2e_count KRV_00001102)" -eq 2 ] || e2e_fail "logged in $(e2e_count KRV_00001102) times, expected 2"
    ;;
kickoff)
    e2e_server_start
    e2e_player register "$qa/fault_register.qa"
    cp -r "$E2E_TMP/writable" "$E2E_TMP/second"
    rm -f "$E2E_TMP/second/device-id"
    e2e_proxy_start "$E2E_ADDR" --hold KRV_00001121
    e2e_player_bg first "$qa/fault_kickoff_first.qa" "$E2E_PROXY_ADDR"
    e2e_proxy_expect "held KRV_00001121"
    e2e_player second "$qa/fault_kickoff_second.qa" "$E2E_ADDR" "$E2E_TMP/second"
    e2e_proxy_send release
    e2e_player_wait "$E2E_BG_PID" first
    one_player
    [ "$(e2e_count_status KRV_00001121 3001)" -ge 1 ] || e2e_fail "no keep-alive was refused with 3001"
    ;;
garble)
    e2e_server_start
    e2e_proxy_start "$E2E_ADDR" --garble KRV_00001102
    e2e_player run "$qa/fault_garble.qa" "$E2E_PROXY_ADDR"
    e2e_proxy_expect "garbled KRV_00001102" 5
    one_player
    ;;
house)
    E2E_SERVER_EXTRA="$E2E_SERVER_EXTRA --debug-client-clock"
    E2E_PLAYER_EXTRA="--share-clock"
    e2e_server_start
    e2e_proxy_start "$E2E_ADDR" --cut KRV_00001107
    e2e_player_bg run "$qa/fault_house.qa" "$E2E_PROXY_ADDR"
    restart_under KRV_00001107 no_house
    e2e_player_wait "$E2E_BG_PID" run
    one_player
    [ "$(new_houses)" -eq 1 ] || e2e_fail "$(new_houses) houses after the second build"
    [ "$(new_gold)" -eq 19000 ] || e2e_fail "$(new_gold) gold after building, expected 19000"
    ;;
settlement)
    E2E_SERVER_EXTRA="$E2E_SERVER_EXTRA --debug-client-clock"
    E2E_PLAYER_EXTRA="--share-clock"
    e2e_server_start
    e2e_proxy_start "$E2E_ADDR" --cut KRV_00001133
    e2e_player_bg run "$qa/fault_settlement.qa" "$E2E_PROXY_ADDR"
    restart_under KRV_00001133 unsettled
    e2e_player_wait "$E2E_BG_PID" run
    one_player
    [ "$(e2e_count_status KRV_00001133 10000)" -eq 1 ] || e2e_fail "$(e2e_count_status KRV_00001133 10000) settlements"
    settled_once
    ;;
settlement_lost)
    E2E_SERVER_EXTRA="$E2E_SERVER_EXTRA --debug-client-clock"
    E2E_PLAYER_EXTRA="--share-clock"
    e2e_server_start
    e2e_proxy_start "$E2E_ADDR" --lose KRV_00001133
    e2e_player_bg run "$qa/fault_settlement_lost.qa" "$E2E_PROXY_ADDR"
    e2e_proxy_expect "lost KRV_00001133"
    settled_once
    before="$(new_gold) $(intimacy)"
    e2e_player_wait "$E2E_BG_PID" run
    one_player
    # The settlement was carried out once; "settle again", under the same request id, got the
    # stored answer and applied nothing.
    [ "$(e2e_count_status KRV_00001133 10000)" -eq 1 ] || e2e_fail "$(e2e_count_status KRV_00001133 10000) settlements carried out, expected 1"
    [ "$(e2e_count_replayed KRV_00001133)" -eq 1 ] || e2e_fail "the settlement settled again was not answered from the stored reply"
    [ "$(new_gold) $(intimacy)" = "$before" ] || e2e_fail "gold and intimacy $(new_gold) $(intimacy) after the retry, $before before"
    ;;
dice)
    E2E_SERVER_EXTRA="$E2E_SERVER_EXTRA --debug-client-clock"
    E2E_PLAYER_EXTRA="--share-clock"
    e2e_server_start
    e2e_proxy_start "$E2E_ADDR" --cut KRV_00001125
    e2e_player_bg run "$qa/fault_dice.qa" "$E2E_PROXY_ADDR"
    restart_under KRV_00001125 settled_once
    e2e_player_wait "$E2E_BG_PID" run
    settled_once
    [ "$(e2e_count_status KRV_00001133 10000)" -eq 1 ] || e2e_fail "$(e2e_count_status KRV_00001133 10000) settlements"
    ;;
session)
    e2e_server_start
    e2e_proxy_start "$E2E_ADDR" --hold KRV_00001104
    e2e_player_bg run "$qa/fault_session.qa" "$E2E_PROXY_ADDR"
    e2e_proxy_expect "held KRV_00001104"
    # The session outlives the server's idle limit while the request waits.
    sqlite3 "$E2E_DB" "update sessions set last_seen = last_seen - 10000000" || e2e_fail "could not age the session"
    e2e_proxy_send release
    e2e_player_wait "$E2E_BG_PID" run
    one_player
    [ "$(e2e_count_status KRV_00001104 3002)" -eq 1 ] || e2e_fail "the aged session was not refused once with 3002"
    [ "$(e2e_count_status KRV_00001102 10000)" -eq 2 ] || e2e_fail "$(e2e_count_status KRV_00001102 10000) logins, expected 2"
    ;;
stale_login)
    e2e_server_start
    e2e_player register "$qa/fault_register.qa"
    # The server's data are reset: a new database that knows no one.
    e2e_server_stop
    mv "$E2E_DB" "$E2E_TMP/old.db"
    rm -f "$E2E_DB-wal" "$E2E_DB-shm"
    e2e_server_start
    e2e_player run "$qa/fault_stale_login.qa"
    one_player
    [ "$(e2e_count_status KRV_00001102 2001)" -eq 1 ] || e2e_fail "the dead login was sent $(e2e_count_status KRV_00001102 2001) times"
    [ "$(e2e_count KRV_00001144)" -eq 2 ] || e2e_fail "$(e2e_count KRV_00001144) registrations, expected 2 (one per database)"
    ;;
purchase_lost)
    # A purchase whose answer is lost: the box; bought again under its request id, carried out once, shown as done.
    E2E_SERVER_EXTRA="--config $E2E_SRC/tests/e2e/shop-server.json --debug-client-clock"
    E2E_PLAYER_EXTRA="--share-clock"
    e2e_server_start
    e2e_player first "$E2E_SRC/tests/e2e/shop_first.qa"
    # Two houses, so no guide blocks the map (as run_shop_e2e.sh does).
    e2e_server_stop
    sqlite3 "$E2E_DB" "INSERT INTO houses (owner, slot, level, type, begin_time, op_type, op_end, pool_seq, invested, name)
      SELECT MAX(id), s, 5, 1, $(date +%s), 0, 0, 0, 0, '' FROM users, (SELECT 1 AS s UNION SELECT 2) GROUP BY s" ||
        e2e_fail "could not give the player houses"
    e2e_server_start
    e2e_proxy_start "$E2E_ADDR" --lose KRV_00001117
    e2e_player_bg run "$qa/fault_purchase_lost.qa" "$E2E_PROXY_ADDR"
    e2e_proxy_expect "lost KRV_00001117"
    e2e_player_wait "$E2E_BG_PID" run
    one_player
    [ "$(e2e_count_status KRV_00001117 10000)" -eq 1 ] || e2e_fail "$(e2e_count_status KRV_00001117 10000) purchases carried out, expected 1"
    [ "$(e2e_count_replayed KRV_00001117)" -eq 1 ] || e2e_fail "the purchase bought again was not answered from the stored reply"
    [ "$(e2e_sql "select diamonds from users where id in $new_player")" -eq 90 ] || e2e_fail "charged more than once"
    [ "$(e2e_sql "select count from bag where mall_id = 5 and user_id in $new_player")" -eq 2 ] ||
        e2e_fail "the bag does not hold the two pouches once"
    ;;
shop_box)
    # No diamonds, a ten-minute upgrade: the refused speed-up's box leads into the shop and back.
    E2E_SERVER_EXTRA="--config $E2E_SRC/tests/e2e/shopbox-server.json"
    e2e_server_start
    e2e_player guide "$qa/daily_guide.qa"
    e2e_player run "$qa/fault_shop_box.qa"
    one_player
    refused=$(grep -c 'KRV_ERROR_2804' "$E2E_TMP/server.err")
    [ "$refused" -eq 1 ] || e2e_fail "$refused speed-ups refused for diamonds, expected 1"
    [ "$(e2e_sql "select diamonds from users where id in $new_player")" -eq 0 ] || e2e_fail "diamonds changed"
    [ "$(e2e_sql "select count(*) from houses where owner in $new_player and op_type <> 0")" -eq 1 ] ||
        e2e_fail "the upgrade is no longer running"
    ;;
*)
    e2e_fail "unknown scenario $scenario"
    ;;
esac
e2e_log passed
