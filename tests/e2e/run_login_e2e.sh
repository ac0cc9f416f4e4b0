#!/usr/bin/env bash
# First start and second start of the game against a fresh development server.
# usage: run_login_e2e.sh <vesmora> <vesmora-server> <source dir>
set -u
E2E_NAME=login
. "$3/tests/e2e/lib.sh"
e2e_init "$1" "$2" "$3"
e2e_server_start
# The player runs on the source tree's resources: the loading scene copies the
# shipped videos into the writable folder and leaves the tree as it was.
videos() { (cd "$E2E_SRC/resources/Video" && ls -l --time-style=+%s . | sed 1d); }
before=$(videos)
shipped=$(ls "$E2E_SRC/resources/Video" | wc -l)
[ "$shipped" -gt 0 ] || e2e_fail "no shipped videos in the source tree"

e2e_player run1 "$E2E_SRC/tests/e2e/login.qa"
[ "$(e2e_count KRV_00001144)" -eq 1 ] || e2e_fail "the first start registered $(e2e_count KRV_00001144) times"
[ "$(e2e_count KRV_00001102)" -eq 1 ] || e2e_fail "the first start logged in $(e2e_count KRV_00001102) times"
[ -s "$E2E_TMP/writable/credentials.dat" ] || e2e_fail "no saved login in the writable folder"
copied=$(ls "$E2E_TMP/writable" | grep -c '\.mp4$')
[ "$copied" -eq "$shipped" ] || e2e_fail "$copied of $shipped videos in the writable folder"
[ "$(videos)" = "$before" ] || e2e_fail "the source tree's videos changed"

e2e_player run2 "$E2E_SRC/tests/e2e/login_saved.qa"
[ "$(e2e_count KRV_00001144)" -eq 1 ] || e2e_fail "the second start registered again"
[ "$(e2e_count KRV_00001102)" -eq 2 ] || e2e_fail "the second start did not log in with the saved login"

# Every folder given relative to where the player starts: the saved login is still found.
ln -s "$E2E_SRC/resources" "$E2E_TMP/res"
mkdir -p "$E2E_TMP/rel-shots"
{ cat "$E2E_SRC/tests/e2e/login_saved.qa"; echo "screenshot relative"; } >"$E2E_TMP/relative.qa"
(cd "$E2E_TMP" && e2e_player run3 relative.qa "$E2E_ADDR" writable --resources res --screenshots rel-shots) ||
    e2e_fail "the run with relative folders failed"
[ "$(e2e_count KRV_00001144)" -eq 1 ] || e2e_fail "a relative writable folder registered again"
[ "$(e2e_count KRV_00001102)" -eq 3 ] || e2e_fail "a relative writable folder did not log in with the saved login"
[ -s "$E2E_TMP/rel-shots/relative.png" ] || e2e_fail "no screenshot in the relative screenshots folder"
e2e_log "passed"
