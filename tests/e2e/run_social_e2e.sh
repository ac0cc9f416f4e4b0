#!/usr/bin/env bash
# Friends, search and add, a visit with a grabbed coin, the rank tabs and a
# visit from a rank row, against a fresh development server and its demo world.
# usage: run_social_e2e.sh <vesmora> <vesmora-server> <source dir>
#
# The first start registers and passes the main map's first guide step; the
# second runs tests/e2e/social.qa. The server starts the player with 3000 gold
# (tests/e2e/social-server.json), where the main map shows the figure digit for
# digit, so the gold shown after the grab can be checked against the server's.
set -u
E2E_NAME=social${E2E_LINK:+-$E2E_LINK}
# Over a phone's link (E2E_LINK, tests/e2e/lib.sh) a tunnel or a switch catches this request.
E2E_LINK_AT=${E2E_LINK_AT:-KRV_00001166}
E2E_SERVER_EXTRA="--config $3/tests/e2e/social-server.json"
. "$3/tests/e2e/lib.sh"
e2e_init "$1" "$2" "$3"

e2e_server_start
cd "$E2E_TMP" || e2e_fail "no scratch folder"

player_sql() { e2e_sql "SELECT $1 FROM users WHERE id = (SELECT MAX(id) FROM users)"; }

e2e_player run1 "$E2E_SRC/tests/e2e/social_first.qa"
e2e_player run2 "$E2E_SRC/tests/e2e/social.qa"

for key in KRV_00001137 KRV_00001138 KRV_00001166; do
    [ "$(e2e_count_status $key 10000)" -eq 1 ] || e2e_fail "$key did not succeed exactly once"
done
# A tunnel loses the grab's answer; the player's retry under the same request id got the stored reply.
if [ "${E2E_LINK:-}" = tunnel ]; then
    [ "$(e2e_count_replayed KRV_00001166)" -eq 1 ] || e2e_fail "the grab tried again was not answered from the stored reply"
fi
[ "$(e2e_count_status KRV_00001165 10000)" -eq 2 ] || e2e_fail "not two direct visits"
[ "$(e2e_count_status KRV_00001115 10000)" -eq 3 ] || e2e_fail "the three rank lists were not fetched once each"
refused=$(grep -c 'status=[0-9]* KRV_ERROR' "$E2E_TMP/server.err")
[ "$refused" -eq 0 ] || e2e_fail "$refused requests were refused"
[ "$(player_sql "(SELECT COUNT(*) FROM friendships WHERE user_id = users.id)")" -eq 9 ] ||
    e2e_fail "the player does not have nine friends"
gold=$(player_sql gold)
shown=$(tr -d '\n' <"$(e2e_shots)/social-gold.json" | grep -o '"name" : "CMainLayer_gold"[^}]*' | grep -o '"text" : "[^"]*"' |
        grep -o '[0-9]*')
[ "$gold" -gt 3000 ] || e2e_fail "the grab added nothing on the server ($gold)"
[ "$shown" = "$gold" ] || e2e_fail "the player shows \"$shown\" gold, the server holds $gold"
e2e_link_check
e2e_log "passed"
