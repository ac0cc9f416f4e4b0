#!/usr/bin/env bash
# Every walk over every phone's link, on demand: the demo, the social, shop and daily
# walks (tests/e2e/run_*.sh with E2E_LINK, tests/e2e/lib.sh) on "clear", "3G", "wifi",
# "tunnel" and "switch", two at a time. Prints one line per run: passed or failed, the
# time from start to the main map (the walk's first start), the error boxes met and the
# longest the waiting mask stood;
# each run's output is kept in OUT (default /tmp/vesmora-link-walks).
# usage: run_link_walks.sh <build dir> [profile...]   (VESMORA_LINK_WALKS="demo shop" picks walks)
set -u
build=$(realpath "$1"); shift
src=$(cd "$(dirname "$0")/../.." && pwd)
profiles=("$@")
[ ${#profiles[@]} -gt 0 ] || profiles=(clear 3G wifi tunnel switch)
walks=(${VESMORA_LINK_WALKS:-demo social shop daily})
out=${OUT:-/tmp/vesmora-link-walks}
mkdir -p "$out"
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen} SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

one() {
    local walk=$1 profile=$2 log=$out/$1-$2.out rc
    if [ "$walk" = demo ]; then
        "$src/tests/e2e/run_demo_link.sh" "$build/vesmora" "$build/vesmora-server" "$src" "$profile" >"$log" 2>&1
    else
        E2E_LINK=$profile "$src/tests/e2e/run_${walk}_e2e.sh" "$build/vesmora" "$build/vesmora-server" "$src" >"$log" 2>&1
    fi
    rc=$?
    local verdict=passed
    [ $rc -eq 0 ] || verdict="FAILED ($(grep -m1 "^e2e [a-z0-9-]*: " "$log" | grep -v "on $profile" | cut -c1-100))"
    [ $rc -eq 77 ] && verdict=skipped
    local main boxes mask
    # A failed run prints its logs' tails again after "--- FILE (tail)": counted once.
    main=$(sed '/^--- /q' "$log" | sed -n 's/^stats: main map after \([0-9.]*\) s$/\1/p' | head -1)
    boxes=$(sed '/^--- /q' "$log" | sed -n 's/^stats: error boxes \([0-9]*\)$/\1/p' | awk '{s += $1} END {print s + 0}')
    mask=$(sed '/^--- /q' "$log" | sed -n 's/^stats: longest wait mask \([0-9.]*\) s$/\1/p' | sort -g | tail -1)
    printf '%-7s %-7s main map %5s s  error boxes %s  longest mask %5s s  %s\n' "$walk" "$profile" "${main:-?}" \
        "$boxes" "${mask:-?}" "$verdict"
}

running=0
for profile in "${profiles[@]}"; do
    for walk in "${walks[@]}"; do
        one "$walk" "$profile" &
        running=$((running + 1))
        if [ $running -ge 2 ]; then wait -n; running=$((running - 1)); fi
    done
done
wait
