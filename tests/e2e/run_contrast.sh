#!/usr/bin/env bash
# How well the texts of the screen catalogue read: the catalogue's walks run
# with --contrast (at 640x960, the design size), then every measured text must
# reach 4.5:1 against what borders its glyphs, 3:1 from 24 points up (WCAG),
# unless tests/e2e/contrast-exceptions.tsv names it. Prints the figure: texts
# measured, the lowest ratio, texts left out and why.
# usage: run_contrast.sh <vesmora> <vesmora-server> <source dir> <fault proxy> [report file]
set -u
player=$1 server=$2 src=$3 proxy=$4
work=$(mktemp -d "${TMPDIR:-/tmp}/vesmora-contrast.XXXXXX")
trap 'kill "${pids[@]}" 2>/dev/null; rm -rf "$work"' EXIT
report=${5:-$work/contrast.tsv}
: >"$report"

# run <name> <command...>: one walk in the background, its texts into $work/<name>.tsv.
pids=() names=()
run() {
    local name=$1
    shift
    E2E_PLAYER_EXTRA="--window 640x960 --contrast $work/$name.tsv" "$@" >"$work/$name.out" 2>&1 &
    pids+=($!)
    names+=("$name")
}

# The core loop's walk, on the player's clock against the loop's configuration.
cat >"$work/walk.sh" <<SH
#!/usr/bin/env bash
set -u
E2E_NAME=contrast-walk
E2E_SHARED_CLOCK=1
E2E_SERVER_EXTRA="--config $src/tests/e2e/loop-server.json"
. "$src/tests/e2e/lib.sh"
e2e_init "$player" "$server" "$src"
e2e_server_start
e2e_player walk "$src/tests/e2e/screens.qa"
SH
chmod +x "$work/walk.sh"
run walk "$work/walk.sh"
for r in social daily shop; do run "$r" "$src/tests/e2e/run_${r}_e2e.sh" "$player" "$server" "$src"; done
for scenario in garble; do
    run "fault-$scenario" "$src/tests/e2e/run_faults.sh" "$player" "$server" "$src" "$proxy" "$scenario"
done
for i in "${!pids[@]}"; do
    wait "${pids[$i]}" ||
        { tail -n 30 "$work/${names[$i]}.out"; echo "contrast: the ${names[$i]} run failed" >&2; exit 1; }
    [ ! -f "$work/${names[$i]}.tsv" ] || cat "$work/${names[$i]}.tsv" >>"$report"
done

awk -F'\t' -v exceptions="$src/tests/e2e/contrast-exceptions.tsv" '
BEGIN {
    while ((getline line < exceptions) > 0) {
        if (line ~ /^#/ || line == "") continue
        split(line, e, "\t")
        allowed[e[1] "\t" e[2]] = 1
    }
}
{
    screen = $1; name = $2; size = $3 + 0; ratio = $4 + 0; skipped = $5; text = $6
    screens[screen] = 1
    if (skipped != "") { left[skipped]++; next }
    measured++
    if (lowest == "" || ratio < lowest) { lowest = ratio; where = screen " " name " \"" text "\"" }
    need = size >= 24 ? 3.0 : 4.5
    if (ratio >= need) next
    if ((screen "\t" name) in allowed || ("*\t" name) in allowed) { excused++; next }
    printf "contrast: %s: %s \"%s\" (%d pt) %.2f:1, needs %.1f:1\n", screen, name, text, size, ratio, need
    failed++
}
END {
    n = 0; for (s in screens) n++
    out = ""; for (k in left) out = out (out == "" ? "" : ", ") left[k] " " k
    printf "contrast: %d texts measured on %d screens, lowest %.2f:1 (%s); %d excepted; left out: %s\n",
        measured, n, lowest, where, excused, (out == "" ? "none" : out)
    if (measured == 0) { print "contrast: no text was measured"; exit 1 }
    exit failed > 0
}' "$report"
