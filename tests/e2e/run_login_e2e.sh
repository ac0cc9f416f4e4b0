#!/usr/bin/env bash
# First start and second start of the game against a fresh development server.
# usage: run_login_e2e.sh <vesmora> <vesmora-server> <source dir>
set -u
player=$1
server=$2
src=$3

tmp=$(mktemp -d "${TMPDIR:-/tmp}/vesmora-e2e.XXXXXX")
spid=""
cleanup() {
    if [ -n "$spid" ]; then
        kill "$spid" 2>/dev/null
        wait "$spid" 2>/dev/null
    fi
    exec 3<&- 2>/dev/null
    if [ -z "${VESMORA_E2E_KEEP:-}" ]; then rm -rf "$tmp"; else echo "kept $tmp"; fi
}
trap cleanup EXIT
fail() {
    echo "e2e login: $*" >&2
    for f in "$tmp"/run*.log "$tmp"/server.err; do
        [ -f "$f" ] && { echo "--- $f (tail)" >&2; tail -n 30 "$f" >&2; }
    done
    exit 1
}

# The loading scene removes each shipped video once it is copied, so the
# player gets resources of its own: links to the tree, a copy of the videos.
mkdir -p "$tmp/res" "$tmp/writable" "$tmp/shots"
for d in "$src"/resources/*; do
    name=$(basename "$d")
    if [ "$name" = Video ]; then cp -r "$d" "$tmp/res/Video"; else ln -s "$d" "$tmp/res/$name"; fi
done
shipped=$(ls "$tmp/res/Video" | wc -l)

mkfifo "$tmp/server.out"
"$server" --port 0 --db "$tmp/vesmora.db" --images "$src/server/images" >"$tmp/server.out" 2>"$tmp/server.err" &
spid=$!
exec 3<"$tmp/server.out"
read -r -t 30 line <&3 || fail "the server did not report its address"
case "$line" in
    "listening on "*) addr=${line#listening on } ;;
    *) fail "unexpected first server line: $line" ;;
esac

run() {  # run <n> <script>
    "$player" --headless --test-clock --api "http://$addr" --image-server "http://$addr/images/" \
        --writable "$tmp/writable" --resources "$tmp/res" --screenshots "$tmp/shots" \
        --log "$tmp/run$1.log" --script "$2" >"$tmp/run$1.out" 2>&1
    local rc=$?
    cat "$tmp/run$1.out"
    [ $rc -eq 0 ] || fail "run $1 ($2) exited with $rc"
}
count() { grep -c "^$1 " "$tmp/server.err"; }

run 1 "$src/tests/e2e/login.qa"
[ "$(count KRV_00001144)" -eq 1 ] || fail "the first start registered $(count KRV_00001144) times"
[ "$(count KRV_00001102)" -eq 1 ] || fail "the first start logged in $(count KRV_00001102) times"
[ -s "$tmp/writable/credentials.dat" ] || fail "no saved login in the writable folder"
copied=$(ls "$tmp/writable" | grep -c '\.mp4$')
[ "$copied" -eq "$shipped" ] || fail "$copied of $shipped videos in the writable folder"
[ -z "$(ls "$tmp/res/Video")" ] || fail "shipped videos left behind after copying"

run 2 "$src/tests/e2e/login_saved.qa"
[ "$(count KRV_00001144)" -eq 1 ] || fail "the second start registered again"
[ "$(count KRV_00001102)" -eq 2 ] || fail "the second start did not log in with the saved login"
echo "e2e login: passed"
