#!/usr/bin/env bash
# The soak: the demo's walk, then the core loop again and again until N
# minutes of game time are up (default 20; the two-hour soak passes 120).
# Passes when the only failure is the stop at the time limit, every round
# came back to the main map, and the resident memory after each round stays
# within 10 % of the first round's.
# usage: run_soak.sh <vesmora> <vesmora-server> <source dir> [fault proxy] [minutes]
set -u
minutes=${5:-${VESMORA_SOAK_MINUTES:-20}}
E2E_NAME=soak
E2E_RECORD=1  # a failed soak leaves its recording (lib.sh, e2e_keep_report)
E2E_SHARED_CLOCK=1
# Without drawing unless VESMORA_SOAK_PLAYER_OPTIONS says otherwise (set it
# empty to draw every frame; docs/loop.md).
E2E_PLAYER_EXTRA="--stats ${VESMORA_SOAK_PLAYER_OPTIONS---no-render}"
. "$3/tests/e2e/lib.sh"
e2e_init "$1" "$2" "$3"
# The loop's server, with a profit cycle longer than the run (a ready pool
# would turn the tap on the house into a collection), matches that cost no
# power (it regenerates slower than the rounds spend it) and gold for every
# stake the bot may lose.
sed -e '1a\  "game_config": {"2": 1000000, "10": 0},' -e 's/"accounts": {/"accounts": {"start_gold": 1000000, /' \
    "$E2E_SRC/tests/e2e/loop-server.json" >"$E2E_TMP/server.json"
E2E_SERVER_EXTRA="$E2E_SERVER_EXTRA --config $E2E_TMP/server.json"
e2e_server_start

# More rounds than the time allows: the time limit ends the run.
script=$E2E_TMP/soak.qa
# The soak's gold differs from a new player's.
grep -v -e '^screenshot' -e '^expect-text CMainLayer_gold' "$E2E_SRC/tests/e2e/demo.qa" >"$script"
for i in $(seq 1 2000); do
    cat "$E2E_SRC/tests/e2e/soak_loop.qa"
    echo "log-memory round-$i"
done >>"$script"

e2e_player_args run "$E2E_ADDR" "$E2E_TMP/writable"
"$E2E_PLAYER" "${E2E_ARGS[@]}" --seconds $((minutes * 60)) --script "$script" >"$E2E_TMP/run.out" 2>&1
rc=$?
grep -E '^(FAIL|stats:|[0-9]+ passed)' "$E2E_TMP/run.out"
[ $rc -eq 0 ] || [ $rc -eq 1 ] || e2e_fail "the player ended with status $rc"
fails=$(grep -c '^FAIL' "$E2E_TMP/run.out")
stops=$(grep -c '^FAIL.*stopped by --seconds' "$E2E_TMP/run.out")
[ "$fails" -eq "$stops" ] && [ "$stops" -le 1 ] || e2e_fail "$((fails - stops)) failures before the time limit"

rounds=$(grep -c 'player: memory round-' "$E2E_TMP/run.log")
[ "$rounds" -ge 2 ] || e2e_fail "only $rounds rounds in $minutes minutes"
read -r first peak < <(grep -o 'player: memory round-[0-9]* rss [0-9]*' "$E2E_TMP/run.log" |
    awk '{ rss = $5 } NR == 1 { first = rss } NR > 1 && rss > peak { peak = rss } END { print first, peak }')
e2e_log "$rounds rounds in $minutes minutes of game time; rss after round 1 ${first} kB, highest later ${peak} kB"
[ $((peak * 10)) -le $((first * 11)) ] || e2e_fail "resident memory grew from $first kB to $peak kB"
[ "$(e2e_count_status KRV_00001133 10000)" -ge "$rounds" ] || e2e_fail "fewer settlements than rounds"

# The soak's recording: its size per minute of play, and how long it takes to replay without drawing.
bytes=$(stat -c %s "$E2E_TMP/run.vsmrec")
start=$(date +%s.%N)
"$E2E_PLAYER" --replay "$E2E_TMP/run.vsmrec" --no-render >"$E2E_TMP/replay.out" 2>&1 ||
    e2e_fail "the soak's recording did not replay: $(tail -2 "$E2E_TMP/replay.out")"
took=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
e2e_log "recording: $minutes minutes of play in $bytes bytes, $((bytes / minutes / 1024)) KB per minute; replayed without drawing in $took s ($(grep '^replay:' "$E2E_TMP/replay.out"))"
e2e_log passed
