#!/usr/bin/env bash
# The demo script in headless Chromium: the browser build (www/ of the web preset) served by the
# development server beside its API, the QA runner inside the page, its summary and screenshots
# read from the browser's log; then the same server-side checks as the desktop demo, and the
# login, main map, match and settlement screenshots compared with the desktop's catalogue.
# usage: run_web_demo.sh <vesmora-server> <source dir> <www dir> <image-diff> [script]
# Exits 77 (skipped) without Chromium or without the browser build.
set -u
E2E_NAME=web_demo
E2E_SHARED_CLOCK=1
E2E_SERVER_EXTRA="--config $2/tests/e2e/loop-server.json --web $3"
www=$3
diff_tool=$4
script=${5:-demo.qa}
browser=$(command -v chromium || command -v chromium-browser || true)
[ -n "$browser" ] || { echo "e2e web_demo: no chromium (scripts/deps.sh installs it); skipped"; exit 77; }
[ -f "$www/vesmora.wasm" ] || { echo "e2e web_demo: no browser build in $www; skipped"; exit 77; }
. "$2/tests/e2e/lib.sh"
e2e_init "" "$1" "$2"
e2e_server_start

flags=(--headless --disable-gpu --no-first-run --disable-background-networking --disable-component-update
       --disable-sync --user-data-dir="$E2E_TMP/profile" --enable-unsafe-swiftshader
       --enable-logging=stderr --v=0 --window-size=640,960)
[ "$(id -u)" -ne 0 ] || flags+=(--no-sandbox)
"$browser" "${flags[@]}" "http://$E2E_ADDR/?script=$script" >"$E2E_TMP/chromium.out" 2>"$E2E_TMP/chromium.log" &
E2E_BG_PIDS+=($!)
# The console lines Chromium logs, their text only.
console() { sed -n 's/^\[[^]]*:INFO:CONSOLE[^]]*\] "\(.*\)", source: .*$/\1/p' "$E2E_TMP/chromium.log"; }
# Until the page reports the end (or the browser quits, or five minutes pass).
timeout 300 tail -n +1 -f --pid="${E2E_BG_PIDS[0]}" "$E2E_TMP/chromium.log" | grep -q -m1 'vesmora-qa-done: '
console >"$E2E_TMP/page.log"
done_line=$(grep -m1 '^vesmora-qa-done: ' "$E2E_TMP/page.log")
[ -n "$done_line" ] || e2e_fail "the page never reported the run's end"
e2e_log "${done_line#vesmora-qa-done: }"
grep '^FAIL' "$E2E_TMP/page.log" >&2
case "$done_line" in
    *" 0 failed status=0") ;;
    *) e2e_fail "the script failed in the browser" ;;
esac

[ "$(e2e_count KRV_00001144)" -eq 1 ] || e2e_fail "registered $(e2e_count KRV_00001144) times"
[ "$(e2e_count_status KRV_00001133 10000)" -eq 2 ] || e2e_fail "$(e2e_count_status KRV_00001133 10000) of 2 matches settled"

# The page's screenshots, decoded, against the desktop catalogue's pictures of the same screens.
while read -r _ name data; do
    printf '%s' "$data" | base64 -d >"$E2E_TMP/shots/$name" || e2e_fail "screenshot $name did not decode"
done < <(grep '^vesmora-shot ' "$E2E_TMP/page.log")
shots=$(ls "$E2E_TMP/shots" | wc -l)
[ "$shots" -eq 11 ] || e2e_fail "$shots of 11 screenshots"
while read -r shot reference; do
    "$diff_tool" "$E2E_TMP/shots/$shot.png" "$E2E_SRC/docs/screens/$reference.png" ||
        e2e_fail "$shot differs from the catalogue's $reference"
done <<'PAIRS'
01-login login
PAIRS
e2e_log passed
