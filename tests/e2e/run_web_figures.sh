#!/usr/bin/env bash
# The browser build's figures (README): what the page downloads, compressed (gzip -9, as a web
# server would send it); the load to the login screen and to the main map on loopback (ms from
# the page's request to the frame with the screen on it; the login button shows after the
# screen's own opening; a new player's one-tap login between them, on the test clock); the browser's frame intervals and the game's update and render times
# on the main map in headless Chromium (software GL).
# usage: run_web_figures.sh <vesmora-server> <source dir> <www dir>   (scripts/web-figures)
set -u
E2E_NAME=web_figures
E2E_SHARED_CLOCK=1
E2E_SERVER_EXTRA="--config $2/tests/e2e/loop-server.json --web $3"
www=$3
browser=$(command -v chromium || command -v chromium-browser || true)
[ -n "$browser" ] || { echo "web figures: no chromium (scripts/deps.sh installs it); skipped"; exit 77; }
[ -f "$www/vesmora.wasm" ] || { echo "web figures: no browser build in $www; skipped"; exit 77; }
. "$2/tests/e2e/lib.sh"
e2e_init "" "$1" "$2"

total=0
for f in index.html vesmora.js vesmora.wasm vesmora.data; do
    size=$(gzip -9 -c "$www/$f" | wc -c)
    total=$((total + size))
    printf 'web figures: %-12s %9d bytes, %9d compressed\n' "$f" "$(wc -c <"$www/$f")" "$size"
done
printf 'web figures: download %.1f MB compressed\n' "$(echo "$total / 1048576" | bc -l)"

e2e_server_start
flags=(--headless --disable-gpu --no-first-run --disable-background-networking --disable-component-update
       --disable-sync --user-data-dir="$E2E_TMP/profile" --enable-unsafe-swiftshader
       --enable-logging=stderr --v=0 --window-size=640,960)
[ "$(id -u)" -ne 0 ] || flags+=(--no-sandbox)
: >"$E2E_TMP/chromium.log"
"$browser" "${flags[@]}" "http://$E2E_ADDR/?script=web_timing.qa&timing=1&stats=1" >/dev/null 2>>"$E2E_TMP/chromium.log" &
pid=$!
E2E_BG_PIDS+=("$pid")
timeout 300 tail -n +1 -f --pid="$pid" "$E2E_TMP/chromium.log" | grep -q -m1 'vesmora-qa-done: '
sed -n 's/^\[[^]]*:INFO:CONSOLE[^]]*\] "\(.*\)", source: .*$/\1/p' "$E2E_TMP/chromium.log" >"$E2E_TMP/page.log"
grep -q '^vesmora-qa-done: .* 0 failed status=0' "$E2E_TMP/page.log" ||
    { grep '^FAIL' "$E2E_TMP/page.log" >&2; e2e_fail "the timing script failed in the browser"; }
at() { sed -n "s/^vesmora-time $1.png \([0-9]*\)$/\1/p" "$E2E_TMP/page.log"; }
[ -n "$(at t0-login)" ] && [ -n "$(at t1-login-button)" ] && [ -n "$(at t2-main)" ] ||
    e2e_fail "the page did not time the screens"
echo "web figures: login screen at $(at t0-login) ms (its button at $(at t1-login-button) ms), main map at $(at t2-main) ms after the page's request"
sed -n 's/^vesmora-frames /web figures: browser frame interval on the main map /p' "$E2E_TMP/page.log"
sed -n 's/^stats: \(update\|render\) /web figures: game \1 /p' "$E2E_TMP/page.log"
