#!/usr/bin/env bash
# Sign-in, profile and help against a fresh development server: a first run
# through the guide, a second that signs, edits the profile, switches the music
# off and pages the help book (daily.qa), a restart that finds it all kept
# (daily_restart.qa); the server's records are checked after each.
# usage: run_daily_e2e.sh <vesmora> <vesmora-server> <source dir>
set -u
E2E_NAME=daily${E2E_LINK:+-$E2E_LINK}
# Over a phone's link (E2E_LINK, tests/e2e/lib.sh) a tunnel or a switch catches this request.
E2E_LINK_AT=${E2E_LINK_AT:-KRV_00001128}
# The first house finishes on the server at once (as in the house run).
E2E_SERVER_EXTRA="--config $3/tests/e2e/house-server.json"
. "$3/tests/e2e/lib.sh"
e2e_init "$1" "$2" "$3"
e2e_server_start

player_sql() { e2e_sql "SELECT $1 FROM users WHERE id = (SELECT MAX(id) FROM users)"; }

e2e_player run1 "$E2E_SRC/tests/e2e/daily_guide.qa"
e2e_player run2 "$E2E_SRC/tests/e2e/daily.qa"
# One sign-in sent, the dimmed cell sending nothing; a tunnel's retry of the unanswered one
# (the same request id, answered from the stored reply) aside.
replayed=$(e2e_count_replayed KRV_00001128)
[ "$(($(e2e_count KRV_00001128) - replayed))" -eq 1 ] || e2e_fail "$(e2e_count KRV_00001128) sign requests ($replayed replayed), expected 1"
if [ "${E2E_LINK:-}" = tunnel ]; then
    [ "$replayed" -eq 1 ] || e2e_fail "the sign-in tried again was not answered from the stored reply"
fi
[ "$(e2e_count_status KRV_00001128 10000)" -eq 1 ] || e2e_fail "the sign-in did not succeed"
[ "$(player_sql sign_count)" -eq 1 ] || e2e_fail "the server counts $(player_sql sign_count) signs"
[ "$(player_sql nick_name)" = "小明" ] || e2e_fail "the server holds the nickname $(player_sql nick_name)"
[ "$(player_sql gender)" -eq 1 ] || e2e_fail "the server holds gender $(player_sql gender)"
e2e_player run3 "$E2E_SRC/tests/e2e/daily_restart.qa"
[ "$(($(e2e_count KRV_00001128) - replayed))" -eq 1 ] || e2e_fail "the restart signed again"
e2e_link_check
e2e_log passed
