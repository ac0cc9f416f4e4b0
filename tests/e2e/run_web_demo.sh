#!/usr/bin/env bash
# The demo script in headless Chromium: the browser build (www/ of the web preset) served by the
# development server beside its API, the QA runner inside the page, its summary and screenshots
# read from the browser's log; then the same server-side checks as the desktop demo, the login,
# main map, match and settlement screenshots compared with the desktop player's of the same script
# (e2e_demo's), and a reload of the page signing in with the login it saved.
# usage: run_web_demo.sh <vesmora-server> <source dir> <www dir> <image-diff> <desktop shots dir>
# Exits 77 (skipped) without Chromium or without the browser build.
set -u
E2E_NAME=web_demo
E2E_SHARED_CLOCK=1
E2E_SERVER_EXTRA="--config $2/tests/e2e/loop-server.json --web $3"
www=$3
diff_tool=$4
desktop=$5
browser=$(command -v chromium || command -v chromium-browser || true)
[ -n "$browser" ] || { echo "e2e web_demo: no chromium (scripts/deps.sh installs it); skipped"; exit 77; }
[ -f "$www/vesmora.wasm" ] || { echo "e2e web_demo: no browser build in $www; skipped"; exit 77; }
. "$2/tests/e2e/lib.sh"
e2e_init "" "$1" "$2"
e2e_server_start

# page <run name> <script>: one page load in the run's browser profile, to the page's report of
# the script's end; the page's console lines are left in <run name>.log.
page() {
    local name=$1 flags=(--headless --disable-gpu --no-first-run --disable-background-networking
        --disable-component-update --disable-sync --user-data-dir="$E2E_TMP/profile" --enable-unsafe-swiftshader
        --enable-logging=stderr --v=0 --window-size=640,960)
    [ "$(id -u)" -ne 0 ] || flags+=(--no-sandbox)
    : >"$E2E_TMP/$name.chromium"
    "$browser" "${flags[@]}" "http://$E2E_ADDR/?script=$2" >/dev/null 2>>"$E2E_TMP/$name.chromium" &
    local pid=$!
    E2E_BG_PIDS+=("$pid")
    # Until the page reports the end (or the browser quits, or five minutes pass).
    timeout 300 tail -n +1 -f --pid="$pid" "$E2E_TMP/$name.chromium" | grep -q -m1 'vesmora-qa-done: '
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    sed -n 's/^\[[^]]*:INFO:CONSOLE[^]]*\] "\(.*\)", source: .*$/\1/p' "$E2E_TMP/$name.chromium" >"$E2E_TMP/$name.log"
    rm -f "$E2E_TMP/$name.chromium"
    local done_line
    done_line=$(grep -m1 '^vesmora-qa-done: ' "$E2E_TMP/$name.log")
    [ -n "$done_line" ] || e2e_fail "$name: the page never reported the script's end"
    e2e_log "$name: ${done_line#vesmora-qa-done: }"
    case "$done_line" in
        *" 0 failed status=0") ;;
        *) grep '^FAIL' "$E2E_TMP/$name.log" >&2; e2e_fail "$name: $2 failed in the browser" ;;
    esac
}

page demo demo.qa
[ "$(e2e_count KRV_00001144)" -eq 1 ] || e2e_fail "registered $(e2e_count KRV_00001144) times"
[ "$(e2e_count_status KRV_00001133 10000)" -eq 2 ] || e2e_fail "$(e2e_count_status KRV_00001133 10000) of 2 matches settled"

# The page's screenshots, decoded, against the desktop player's of the same screens.
while read -r _ name data; do
    printf '%s' "$data" | base64 -d >"$E2E_TMP/shots/$name" || e2e_fail "screenshot $name did not decode"
done < <(grep '^vesmora-shot ' "$E2E_TMP/demo.log")
shots=$(ls "$E2E_TMP/shots" | wc -l)
[ "$shots" -eq 11 ] || e2e_fail "$shots of 11 screenshots"
# The fraction of pixels allowed to differ: text anti-aliasing everywhere; at the table also what
# is drawn at random (the player's generated name, the deal).
while read -r shot allowed; do
    "$diff_tool" "$E2E_TMP/shots/$shot.png" "$desktop/$shot.png" "$allowed" ||
        e2e_fail "$shot differs from the desktop's"
done <<'PAIRS'
01-login 0.02
02-main-guide0 0.02
06-match-entry 0.03
07-settlement 0.08
PAIRS

# A reload: the login and the videos the first load stored in the browser are found again.
page reload login_saved.qa
[ "$(e2e_count KRV_00001144)" -eq 1 ] || e2e_fail "the reload registered again"
e2e_log passed
