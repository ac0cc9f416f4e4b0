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
e2e_player run "$E2E_SRC/tests/e2e/demo.qa" "$E2E_ADDR" "$E2E_TMP/writable" --record "$E2E_TMP/demo.vsmrec"

[ "$(e2e_count KRV_00001144)" -eq 1 ] || e2e_fail "registered $(e2e_count KRV_00001144) times"
[ "$(e2e_count_status KRV_00001107 10000)" -eq 1 ] || e2e_fail "the first house was not built once"
[ "$(e2e_count_status KRV_00001129 10000)" -ge 1 ] || e2e_fail "the construction was never finished"
[ "$(e2e_count_status KRV_00001133 10000)" -eq 2 ] || e2e_fail "$(e2e_count_status KRV_00001133 10000) of 2 matches settled"
[ "$(grep -c 'status=[^1]' "$E2E_TMP/server.err")" -eq 0 ] || e2e_fail "the server refused requests: $(grep 'status=[^1]' "$E2E_TMP/server.err" | head -3)"
houses=$(e2e_sql "select count(*) from houses where owner in (select id from users where logon_name like 'vm%')")
[ "$houses" -eq 1 ] || e2e_fail "$houses houses for the new player"
shots=$(ls "$E2E_TMP/shots" | wc -l)
[ "$shots" -eq 11 ] || e2e_fail "$shots of 11 screenshots"
# E2E_KEEP_SHOTS: a folder the screenshots are copied to (the browser build's test compares with them).
[ -z "${E2E_KEEP_SHOTS:-}" ] || { rm -rf "$E2E_KEEP_SHOTS" && cp -r "$E2E_TMP/shots" "$E2E_KEEP_SHOTS"; }

# A bug report mid-session: the recording so far replays to the frame it was taken on.
printf '%s\n' 'wait-for Button_16 10' 'tap Button_16' 'wait-for-scene SCENE_MAIN 120' 'wait 1' 'bug-report report' \
    'wait 1' >"$E2E_TMP/report.qa"
E2E_SHOTS="$E2E_TMP/report-shots" e2e_player report "$E2E_TMP/report.qa" "$E2E_ADDR" "$E2E_TMP/report-writable" \
    --record "$E2E_TMP/report-run.vsmrec"
for f in session.vsmrec screen.png report.txt; do
    [ -s "$E2E_TMP/report-shots/report/$f" ] || e2e_fail "the bug report lacks $f"
done
"$E2E_PLAYER" --replay "$E2E_TMP/report-shots/report/session.vsmrec" >"$E2E_TMP/report-replay.out" 2>&1 ||
    e2e_fail "the bug report does not replay: $(tail -2 "$E2E_TMP/report-replay.out")"
frame=$(sed -n 's/.*, frame \([0-9]*\)$/\1/p' "$E2E_TMP/report-shots/report/report.txt")
grep -q "^replay: $frame frames" "$E2E_TMP/report-replay.out" ||
    e2e_fail "the bug report of frame $frame replays to: $(grep '^replay:' "$E2E_TMP/report-replay.out")"

# The recording played back without the server: the same requests, the same screenshots bit for bit.
e2e_server_stop 2>/dev/null || true
"$E2E_PLAYER" --replay "$E2E_TMP/demo.vsmrec" --screenshots "$E2E_TMP/replayed" >"$E2E_TMP/replay.out" 2>&1 ||
    e2e_fail "the replay failed: $(tail -3 "$E2E_TMP/replay.out")"
for f in "$E2E_TMP"/shots/*.png; do
    cmp -s "$f" "$E2E_TMP/replayed/$(basename "$f")" || e2e_fail "the replay's $(basename "$f") differs"
done
[ "$(ls "$E2E_TMP/replayed" | wc -l)" -eq 11 ] || e2e_fail "the replay saved $(ls "$E2E_TMP/replayed" | wc -l) of 11 screenshots"
# The first match alone: the session before it undrawn, its two screenshots as the demo took them.
"$E2E_PLAYER" --replay "$E2E_TMP/demo.vsmrec" --match 1 --screenshots "$E2E_TMP/match1" >"$E2E_TMP/match1.out" 2>&1 ||
    e2e_fail "the first match did not replay: $(tail -2 "$E2E_TMP/match1.out")"
[ "$(ls "$E2E_TMP/match1" | tr '\n' ' ')" = "06-match-entry.png 07-settlement.png " ] ||
    e2e_fail "the first match's screenshots: $(ls "$E2E_TMP/match1" | tr '\n' ' ')"
for f in 06-match-entry.png 07-settlement.png; do
    cmp -s "$E2E_TMP/shots/$f" "$E2E_TMP/match1/$f" || e2e_fail "the first match's $f differs"
done
"$E2E_PLAYER" --replay "$E2E_TMP/demo.vsmrec" --match 3 >"$E2E_TMP/match3.out" 2>&1
[ $? -eq 2 ] && grep -q "holds no match 3" "$E2E_TMP/match3.out" || e2e_fail "a third match was not refused"
e2e_log "$(grep '^replay: match' "$E2E_TMP/match1.out")"

# A recording cut short is refused, naming where it ends.
size=$(stat -c %s "$E2E_TMP/demo.vsmrec")
head -c $((size - 5)) "$E2E_TMP/demo.vsmrec" >"$E2E_TMP/cut.vsmrec"
"$E2E_PLAYER" --replay "$E2E_TMP/cut.vsmrec" >"$E2E_TMP/cut.out" 2>&1
rc=$?
[ $rc -eq 2 ] && grep -q "ends at byte $((size - 5))" "$E2E_TMP/cut.out" ||
    e2e_fail "a cut recording was not refused ($rc): $(cat "$E2E_TMP/cut.out")"
# One answer changed (the registered account's name): the replay stops at the login that carries it.
"$(dirname "$E2E_PLAYER")/vesmora-replay-edit" "$E2E_TMP/demo.vsmrec" "$E2E_TMP/changed.vsmrec" 0 '"vm' '"wm' ||
    e2e_fail "could not change the recording's first answer"
"$E2E_PLAYER" --replay "$E2E_TMP/changed.vsmrec" >"$E2E_TMP/changed.out" 2>&1
rc=$?
[ $rc -eq 1 ] && grep -q "replay stopped: request 1 (frame [0-9]*, .*) differs from the recording: the body differs" \
    "$E2E_TMP/changed.out" || e2e_fail "a changed answer did not stop the replay ($rc): $(tail -2 "$E2E_TMP/changed.out")"
e2e_log "recorded $size bytes; $(cat "$E2E_TMP/replay.out" | grep '^replay:')"
e2e_log passed
