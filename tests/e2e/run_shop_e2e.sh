#!/usr/bin/env bash
# The shop against a fresh development server: a first start registers the
# player (shop_first.qa); the driver gives the account two houses so no guide
# blocks the map; a second start buys goods through the number pad, uses one
# from the bag, buys the fourth plane and puts it in use (shop.qa); a third
# start shows the new plane flying on the main map (shop_restart.qa). The
# server's balances must match what the player showed.
# usage: run_shop_e2e.sh <vesmora> <vesmora-server> <source dir>
set -u
E2E_NAME=shop${E2E_LINK:+-$E2E_LINK}
# Over a phone's link (E2E_LINK, tests/e2e/lib.sh) a tunnel or a switch catches this request.
E2E_LINK_AT=${E2E_LINK_AT:-KRV_00001117}
E2E_SERVER_EXTRA="--config $3/tests/e2e/shop-server.json"
. "$3/tests/e2e/lib.sh"
e2e_init "$1" "$2" "$3"
e2e_server_start
# Dumps are written relative to the working folder.
cd "$E2E_TMP" || e2e_fail "no scratch folder"

player_sql() { e2e_sql "SELECT $1 FROM users WHERE id = (SELECT MAX(id) FROM users)"; }
# The size of the plane sprite (tag 103) in a dump, as "w,h".
plane_size() {
    python3 - "$(e2e_shots)/$1" <<'PY'
import json, sys
def walk(n):
    if n.get("tag") == 103 and n.get("kind") == "Sprite":
        print("%d,%d" % tuple(int(v) for v in n["size"])); sys.exit(0)
    for c in n.get("children", []): walk(c)
walk(json.load(open(sys.argv[1])))
sys.exit(1)
PY
}

e2e_player run1 "$E2E_SRC/tests/e2e/shop_first.qa"
e2e_server_stop
now=$(date +%s)
sqlite3 "$E2E_DB" "INSERT INTO houses (owner, slot, level, type, begin_time, op_type, op_end, pool_seq, invested, name)
  SELECT MAX(id), s, 5, 1, $now, 0, 0, 0, 0, '' FROM users, (SELECT 1 AS s UNION SELECT 2) GROUP BY s" ||
    e2e_fail "could not give the player houses"
e2e_server_start

e2e_player run2 "$E2E_SRC/tests/e2e/shop.qa"
for key in KRV_00001117 KRV_00001118 KRV_00001151 KRV_00001152; do
    [ "$(e2e_count_status $key 10000)" -eq 1 ] || e2e_fail "$key did not succeed exactly once"
done
# A tunnel loses the purchase's answer; the player's retry under the same request id got the stored reply.
if [ "${E2E_LINK:-}" = tunnel ]; then
    [ "$(e2e_count_replayed KRV_00001117)" -eq 1 ] || e2e_fail "the purchase tried again was not answered from the stored reply"
fi
refused=$(grep -c 'status=[0-9]* KRV_ERROR' "$E2E_TMP/server.err")
[ "$refused" -eq 0 ] || e2e_fail "$refused requests were refused"
[ "$(player_sql 'gold || "/" || diamonds || "/" || plane_id')" = "7000/0/4" ] ||
    e2e_fail "the server holds $(player_sql 'gold || "/" || diamonds || "/" || plane_id') (gold/diamonds/plane)"
[ "$(e2e_sql "SELECT count FROM bag WHERE mall_id = 5 AND user_id = (SELECT MAX(id) FROM users)")" = 1 ] ||
    e2e_fail "the bag does not hold one pouch"
[ "$(plane_size main-after-shop.json)" = "150,70" ] || e2e_fail "the main map flies a $(plane_size main-after-shop.json) plane"

e2e_player run3 "$E2E_SRC/tests/e2e/shop_restart.qa"
[ "$(plane_size main-restart.json)" = "150,70" ] || e2e_fail "after a restart the main map flies a $(plane_size main-restart.json) plane"
e2e_link_check
e2e_log "passed"
