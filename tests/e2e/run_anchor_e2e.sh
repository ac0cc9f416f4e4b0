#!/usr/bin/env bash
# A new player's way from the house menu through the anchor gallery, two
# matches, the dice and the drawn video, against a fresh development server.
# usage: run_anchor_e2e.sh <vesmora> <vesmora-server> <source dir>
#
# The server runs with tests/e2e/anchor-server.json over its defaults: the
# first house builds at once, password hashing is cheap, and every video is
# open, so the draw never brings the unlock offer (its paths are unit tested)
# and the script stays linear.
set -u
E2E_NAME=anchor
. "$3/tests/e2e/lib.sh"
e2e_init "$1" "$2" "$3"

# The server with this run's configuration, started by lib.sh as usual.
cat >"$E2E_TMP/server.sh" <<SH
#!/bin/sh
exec "$2" --config "$3/tests/e2e/anchor-server.json" "\$@"
SH
chmod +x "$E2E_TMP/server.sh"
E2E_SERVER=$E2E_TMP/server.sh
e2e_server_start

# The desktop host hands videos to this "player", which notes what it got.
cat >"$E2E_TMP/video.sh" <<SH
#!/bin/sh
echo "\$1" >>"$E2E_TMP/played.txt"
SH
chmod +x "$E2E_TMP/video.sh"
export VESMORA_VIDEO_PLAYER=$E2E_TMP/video.sh

e2e_player run "$E2E_SRC/tests/e2e/anchor.qa"

[ "$(e2e_count_status KRV_00001126 10000)" -eq 2 ] || e2e_fail "$(e2e_count_status KRV_00001126 10000) of 2 matches started"
[ "$(e2e_count_status KRV_00001133 10000)" -eq 2 ] || e2e_fail "$(e2e_count_status KRV_00001133 10000) of 2 matches settled"
# The first match's draw and the second's, then the paid re-roll.
[ "$(e2e_count_status KRV_00001125 10000)" -eq 3 ] || e2e_fail "$(e2e_count_status KRV_00001125 10000) of 3 draws answered"
[ "$(e2e_count KRV_00001135)" -eq 0 ] || e2e_fail "an unlock was sent though every video is open"
# The video handed over: a file of the writable folder, as the server named it.
for _ in $(seq 50); do [ -s "$E2E_TMP/played.txt" ] && break; sleep 0.1; done
played=$(head -n 1 "$E2E_TMP/played.txt" 2>/dev/null)
case "$played" in
    "$E2E_TMP/writable/a1_v"[1-7].mp4) ;;
    *) e2e_fail "the video player got \"$played\"" ;;
esac
[ -f "$played" ] || e2e_fail "the played video $played is not in the writable folder"
e2e_log "passed"
