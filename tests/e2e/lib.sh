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

# E2E_LINK=PROFILE plays the run over a phone's link: the player and the server on two
# simulated hosts of the lab (deploy/lab/lab.sh), see e2e_link_up.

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
    # LeakSanitizer's tracer now and then crashes at the exit of a process that ran the GL
    # driver's threads ("Tracer caught signal 11"), at times twice in a row on two cores: the
    # end-to-end runs in the test command check addresses and undefined behaviour, the unit
    # tests check leaks. E2E_LEAKS=1 keeps the leak check (the two-hour soak).
    [ -z "${ASAN_OPTIONS:-}" ] || [ -n "${E2E_LEAKS:-}" ] || export ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0"
    E2E_PLAYER=$1
    E2E_SERVER=$2
    E2E_SRC=$3
    E2E_PROXY=${4:-}
    E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/vesmora-$E2E_NAME.XXXXXX")
    trap e2e_cleanup EXIT
    trap 'exit 130' INT TERM
    E2E_DB=$E2E_TMP/vesmora.db
    mkdir -p "$E2E_TMP/shots"
    [ -z "${E2E_LINK:-}" ] || e2e_link_up
}

# The run over a phone's link (E2E_LINK): "clear", "3G", "wifi" shape the player's link
# for the whole run (lab_profile); "tunnel" cuts it for E2E_LINK_OUTAGE seconds (15),
# once, on the first request naming E2E_LINK_AT (a message key): the fault proxy on the
# server's host holds that request, the link goes, and only then does the server get it,
# so its answer is the one caught in the outage. "switch" lets that answer through and
# 0.3 s later brings the player back on a new address (lab_move; after E2E_LINK_OUTAGE
# seconds without a link, default 0), so the next request finds every connection dead;
# with E2E_LINK_CATCH=1 the switch comes while that request waits for its answer.
# Every player run reports its error boxes and the time to the main map (--stats);
# e2e_link_check asserts them at the end. Exits 77 (skipped) where the lab cannot run.
e2e_link_up() {
    . "$E2E_SRC/deploy/lab/lab.sh"
    lab_need 2>/dev/null || { lab_need; rm -rf "$E2E_TMP"; exit 77; }
    trap 'e2e_cleanup; lab_down' EXIT
    lab_up && lab_host srv 1 && lab_host phone 2 || e2e_fail "the lab did not start"
    case $E2E_LINK in
        tunnel | switch) lab_profile phone clear ;;
        *) lab_profile phone "$E2E_LINK" || e2e_fail "no link profile $E2E_LINK" ;;
    esac
    # The server and the player run on their hosts through wrappers the other helpers call.
    printf '#!/bin/sh\nexec ip netns exec %s "%s" --host %s "$@"\n' "$(lab_ns srv)" "$(realpath "$E2E_SERVER")" "$(lab_addr 1)" \
        >"$E2E_TMP/server-on-host"
    E2E_PLAYER_BIN=$E2E_PLAYER
    printf '#!/bin/sh\nexec ip netns exec %s "%s" "$@"\n' "$(lab_ns phone)" "$(realpath "$E2E_PLAYER")" >"$E2E_TMP/player-on-host"
    chmod +x "$E2E_TMP/server-on-host" "$E2E_TMP/player-on-host"
    E2E_SERVER=$E2E_TMP/server-on-host
    E2E_PLAYER=$E2E_TMP/player-on-host
    E2E_PLAYER_EXTRA="${E2E_PLAYER_EXTRA:-} --stats"
    : >"$E2E_TMP/link.stats"
    case $E2E_LINK in
        tunnel | switch)
            [ -n "${E2E_LINK_AT:-}" ] || e2e_fail "E2E_LINK=$E2E_LINK needs E2E_LINK_AT (a message key)"
            local proxy=${E2E_PROXY:-$(dirname "$(realpath "$E2E_PLAYER_BIN")")/vesmora-fault-proxy}
            [ -x "$proxy" ] || e2e_fail "no fault proxy at $proxy"
            printf '#!/bin/sh\nexec ip netns exec %s "%s" --host %s "$@"\n' "$(lab_ns srv)" "$(realpath "$proxy")" \
                "$(lab_addr 1)" >"$E2E_TMP/proxy-on-host"
            chmod +x "$E2E_TMP/proxy-on-host"
            E2E_PROXY=$E2E_TMP/proxy-on-host
            ;;
    esac
}

# From e2e_server_start: the player reaches the server through the holding proxy.
e2e_link_route() {
    case ${E2E_LINK:-} in tunnel | switch) ;; *) return 0 ;; esac
    if [ -n "$E2E_PPID" ]; then
        e2e_proxy_send "upstream $E2E_ADDR"
    else
        e2e_proxy_start "$E2E_ADDR" --hold "$E2E_LINK_AT"
        e2e_link_event &
        E2E_BG_PIDS+=($!)
    fi
    E2E_ADDR=$E2E_PROXY_ADDR
}

e2e_link_event() {
    local line
    read -r line <&4 || return 0
    [ "$line" = "held $E2E_LINK_AT" ] || { echo "unexpected proxy event: $line" >>"$E2E_TMP/link.events"; return 0; }
    if [ "$E2E_LINK" = tunnel ]; then
        lab_cut phone
        echo "cut $(date +%s.%N)" >>"$E2E_TMP/link.events"
        e2e_proxy_send release
        sleep "${E2E_LINK_OUTAGE:-15}"
    elif [ -n "${E2E_LINK_CATCH:-}" ]; then
        # The switch with the request in flight: its answer dies with the connection.
        lab_cut phone
        echo "cut $(date +%s.%N)" >>"$E2E_TMP/link.events"
        e2e_proxy_send release
        sleep "${E2E_LINK_OUTAGE:-1}"
        lab_move phone 102
    else
        # Between requests: the answer goes back first, then every open connection dies.
        e2e_proxy_send release
        sleep 0.3
        lab_cut phone
        echo "cut $(date +%s.%N)" >>"$E2E_TMP/link.events"
        sleep "${E2E_LINK_OUTAGE:-0}"
        lab_move phone 102
    fi
    lab_heal
    echo "healed $(date +%s.%N)" >>"$E2E_TMP/link.events"
}

# After a player run: its error boxes, failed requests, time to the main map and longest mask.
e2e_link_note() {
    local out=$E2E_TMP/$1.out
    printf '%s %s %s %s %s\n' "$1" "$(sed -n 's/^stats: error boxes \([0-9]*\)$/\1/p' "$out")" \
        "$(sed -n 's/^stats: requests sent [0-9]*, failed \([0-9]*\)$/\1/p' "$out")" \
        "$(sed -n 's/^stats: main map after \([0-9.]*\) s$/\1/p' "$out")" \
        "$(sed -n 's/^stats: longest wait mask \([0-9.]*\) s$/\1/p' "$out")" >>"$E2E_TMP/link.stats"
}

# The link's verdict: no error box on a shaped link, exactly one for an outage during a request
# (which must have happened), none for a switch between requests, and the figures: start to the main map (the first run), error boxes.
e2e_link_check() {
    [ -n "${E2E_LINK:-}" ] || return 0
    local boxes failed main mask allowed=0 least=0
    boxes=$(awk '{s += $2} END {print s + 0}' "$E2E_TMP/link.stats")
    mask=$(awk '$5 > m {m = $5} END {print m + 0}' "$E2E_TMP/link.stats")
    failed=$(awk '{s += $3} END {print s + 0}' "$E2E_TMP/link.stats")
    main=$(awk 'NR == 1 {print $4}' "$E2E_TMP/link.stats")
    case $E2E_LINK in
        tunnel | switch)
            # An outage during a request is the channel's one box (the request is not sent again by
            # it); a switch between requests costs none.
            if [ "$E2E_LINK" = tunnel ] || [ -n "${E2E_LINK_CATCH:-}" ]; then allowed=1 least=1; fi
            grep -q '^healed' "$E2E_TMP/link.events" 2>/dev/null || e2e_fail "the $E2E_LINK never happened (no $E2E_LINK_AT)"
            ;;
        *) [ "$failed" -eq 0 ] || e2e_fail "$failed requests failed on $E2E_LINK" ;;
    esac
    grep -h '^player: error box' "$E2E_TMP"/*.log 2>/dev/null | sed "s/^/e2e $E2E_NAME: /"
    [ "$boxes" -le "$allowed" ] && [ "$boxes" -ge "$least" ] ||
        e2e_fail "$boxes error boxes on $E2E_LINK (expected $least to $allowed)"
    e2e_log "on $E2E_LINK: start to the main map ${main:-?} s, $boxes error boxes, $failed failed requests, the longest wait mask $mask s"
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
    e2e_link_route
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
    [ -z "${E2E_LINK:-}" ] || e2e_link_note "$name"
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
