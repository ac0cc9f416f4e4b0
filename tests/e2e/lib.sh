# Shared pieces of the end-to-end drivers: a scratch folder, the development
# server (started, stopped, restarted on the same database), the fault proxy
# and player runs. Source it after setting E2E_NAME; every function fails the
# run through e2e_fail, which prints the tails of the logs.
#
#   E2E_NAME=demo . "$src/tests/e2e/lib.sh"
#   e2e_init "$player" "$server" "$src"
#   e2e_server_start            # sets E2E_ADDR (host:port)
#   e2e_player run1 "$src/tests/e2e/demo.qa"
#
# VESMORA_E2E_KEEP=1 keeps the scratch folder and names it at the end.
# E2E_SERVER_EXTRA and E2E_PLAYER_EXTRA add options to every server start and
# player run; E2E_SHARED_CLOCK=1 sets the pair that puts the server on the
# player's test clock.

E2E_NAME=${E2E_NAME:-e2e}
if [ -n "${E2E_SHARED_CLOCK:-}" ]; then
    E2E_SERVER_EXTRA="${E2E_SERVER_EXTRA:-} --debug-client-clock"
    E2E_PLAYER_EXTRA="${E2E_PLAYER_EXTRA:-} --share-clock"
fi
E2E_TMP=""
E2E_SPID=""
E2E_PPID=""
E2E_ADDR=""
E2E_PROXY_ADDR=""
E2E_BG_PIDS=()

e2e_cleanup() {
    local p
    for p in "${E2E_BG_PIDS[@]}" $E2E_PPID $E2E_SPID; do
        kill "$p" 2>/dev/null
        wait "$p" 2>/dev/null
    done
    exec 3<&- 4<&- 5>&- 2>/dev/null
    [ -n "$E2E_TMP" ] || return 0
    if [ -z "${VESMORA_E2E_KEEP:-}" ]; then rm -rf "$E2E_TMP"; else echo "kept $E2E_TMP"; fi
}

# A failed run that recorded its players (E2E_RECORD=1) leaves a bug report: the recordings,
# the last screenshot and the logs, in $VESMORA_BUG_REPORTS (default /tmp/vesmora-bug-reports).
e2e_keep_report() {
    local recs=("$E2E_TMP"/*.vsmrec)
    [ -f "${recs[0]}" ] || return 0
    local dest
    dest="${VESMORA_BUG_REPORTS:-${TMPDIR:-/tmp}/vesmora-bug-reports}/$E2E_NAME-$(date -u +%Y%m%dT%H%M%S)-$$"
    mkdir -p "$dest" || return 0
    cp "${recs[@]}" "$dest"/
    # Regular files only: a run's server.out can be a FIFO, and cp would wait on it for ever.
    local f
    for f in "$E2E_TMP"/*.log "$E2E_TMP"/*.out; do
        [ -f "$f" ] && cp "$f" "$dest"/
    done
    local shot
    shot=$(ls -t "$(e2e_shots)"/*.png 2>/dev/null | head -1)
    [ -z "$shot" ] || cp "$shot" "$dest"/
    echo "e2e $E2E_NAME: bug report kept in $dest (vesmora --replay $dest/$(basename "${recs[0]}"))" >&2
}

e2e_fail() {
    echo "e2e $E2E_NAME: $*" >&2
    e2e_keep_report
    local f
    for f in "$E2E_TMP"/*.out "$E2E_TMP"/*.log "$E2E_TMP"/server.err "$E2E_TMP"/proxy.err; do
        [ -f "$f" ] && { echo "--- $f (tail)" >&2; tail -n 25 "$f" >&2; }
    done
    exit 1
}

e2e_log() { echo "e2e $E2E_NAME: $*"; }

# e2e_init <vesmora> <vesmora-server> <source dir> [fault proxy]
e2e_init() {
    E2E_PLAYER=$1
    E2E_SERVER=$2
    E2E_SRC=$3
    E2E_PROXY=${4:-}
    E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/vesmora-$E2E_NAME.XXXXXX")
    trap e2e_cleanup EXIT
    trap 'exit 130' INT TERM
    E2E_DB=$E2E_TMP/vesmora.db
    mkdir -p "$E2E_TMP/shots"
}

# Reads the "listening on HOST:PORT" line from descriptor $1 into E2E_LISTEN.
e2e_read_listen() {
    local line
    read -r -t 30 line <&"$1" || return 1
    case "$line" in
        "listening on "*) E2E_LISTEN=${line#listening on } ;;
        *) return 1 ;;
    esac
}

# e2e_server_start [port]: the server on the run's database; its request log is
# appended to server.err across restarts. Port 0 (the default) picks a free one.
e2e_server_start() {
    local port=${1:-0}
    [ -p "$E2E_TMP/server.out" ] || mkfifo "$E2E_TMP/server.out"
    # shellcheck disable=SC2086  # E2E_SERVER_EXTRA: words of extra options
    "$E2E_SERVER" --port "$port" --db "$E2E_DB" --images "$E2E_SRC/server/images" --videos "$E2E_SRC/resources/Video" \
        ${E2E_SERVER_EXTRA:-} \
        >"$E2E_TMP/server.out" 2>>"$E2E_TMP/server.err" &
    E2E_SPID=$!
    exec 3<"$E2E_TMP/server.out"
    e2e_read_listen 3 || e2e_fail "the server did not report its address"
    E2E_ADDR=$E2E_LISTEN
}

e2e_server_stop() {
    [ -n "$E2E_SPID" ] || return 0
    kill "$E2E_SPID" 2>/dev/null
    wait "$E2E_SPID" 2>/dev/null
    E2E_SPID=""
    exec 3<&-
}

# Requests the server has logged with message key $1 (all runs so far).
e2e_count() { grep -c "^$1 " "$E2E_TMP/server.err"; }
# Carried out with status $2: a resend answered from the stored reply (its line ends in
# "replayed") did nothing and is not counted; e2e_count_replayed counts those.
e2e_count_status() { grep "^$1 .*status=$2" "$E2E_TMP/server.err" | grep -vc ' replayed$'; }
e2e_count_replayed() { grep -c "^$1 .* replayed$" "$E2E_TMP/server.err"; }

# e2e_proxy_start <upstream host:port> [proxy options]: the fault proxy between
# the player and the server; sets E2E_PROXY_ADDR. Its events arrive on fd 4,
# its commands go to fd 5.
e2e_proxy_start() {
    [ -n "$E2E_PROXY" ] || e2e_fail "no fault proxy given"
    mkfifo "$E2E_TMP/proxy.out" "$E2E_TMP/proxy.in"
    "$E2E_PROXY" --upstream "$@" <"$E2E_TMP/proxy.in" >"$E2E_TMP/proxy.out" 2>"$E2E_TMP/proxy.err" &
    E2E_PPID=$!
    exec 5>"$E2E_TMP/proxy.in"
    exec 4<"$E2E_TMP/proxy.out"
    e2e_read_listen 4 || e2e_fail "the fault proxy did not report its address"
    E2E_PROXY_ADDR=$E2E_LISTEN
}

e2e_proxy_send() { echo "$*" >&5; }

# e2e_proxy_expect <event line> [timeout seconds]: the proxy's next event.
e2e_proxy_expect() {
    local line
    read -r -t "${2:-300}" line <&4 || e2e_fail "no proxy event \"$1\""
    [ "$line" = "$1" ] || e2e_fail "proxy event \"$line\", expected \"$1\""
}

# e2e_player_args <run name> <api host:port> <writable> [resources]: the common
# command line, in E2E_ARGS. Without a resource folder the player reads the
# source tree's, which it leaves as it is.
# Where the player writes screenshots and dumps: $E2E_SHOTS when set, else the run's own folder.
e2e_shots() { echo "${E2E_SHOTS:-$E2E_TMP/shots}"; }

e2e_player_args() {
    local name=$1 addr=$2 writable=$3 res=${4:-}
    E2E_ARGS=(--headless --test-clock --api "http://$addr" --image-server "http://$addr/images/"
              --writable "$writable" --screenshots "$(e2e_shots)"
              --log "$E2E_TMP/$name.log")
    [ -z "$res" ] || E2E_ARGS+=(--resources "$res")
    [ -z "${E2E_RECORD:-}" ] || E2E_ARGS+=(--record "$E2E_TMP/$name.vsmrec")
    # shellcheck disable=SC2206  # E2E_PLAYER_EXTRA: words of extra options
    E2E_ARGS+=(${E2E_PLAYER_EXTRA:-})
}

# e2e_player <run name> <script> [api host:port] [writable] [extra options...]:
# one player run to its end; a failed script fails the run.
e2e_player() {
    local name=$1 script=$2 addr=${3:-$E2E_ADDR} writable=${4:-$E2E_TMP/writable}
    shift 4 2>/dev/null || shift $#
    e2e_player_args "$name" "$addr" "$writable"
    "$E2E_PLAYER" "${E2E_ARGS[@]}" "$@" --script "$script" >"$E2E_TMP/$name.out" 2>&1
    local rc=$?
    cat "$E2E_TMP/$name.out"
    [ $rc -eq 0 ] || e2e_fail "$name ($(basename "$script")) exited with $rc"
}

# e2e_player_bg <run name> <script> [api host:port] [writable]: the same in the
# background; e2e_player_wait collects it.
e2e_player_bg() {
    local name=$1 script=$2 addr=${3:-$E2E_ADDR} writable=${4:-$E2E_TMP/writable}
    e2e_player_args "$name" "$addr" "$writable"
    "$E2E_PLAYER" "${E2E_ARGS[@]}" --script "$script" >"$E2E_TMP/$name.out" 2>&1 &
    E2E_BG_PID=$!
    E2E_BG_PIDS+=("$E2E_BG_PID")
}

e2e_player_wait() {  # e2e_player_wait <pid> <run name>
    wait "$1"
    local rc=$?
    cat "$E2E_TMP/$2.out"
    [ $rc -eq 0 ] || e2e_fail "$2 exited with $rc"
}

# The sqlite3 shell on the run's database (read only).
e2e_sql() { sqlite3 -readonly "$E2E_DB" "$1"; }
