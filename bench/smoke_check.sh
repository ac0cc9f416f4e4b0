#!/usr/bin/env bash
# One benchmark run at a tiny size (CTest label bench-smoke): fails when the command fails,
# when its output reports an erring request, or when it lacks a figure the README quotes.
# Usage: smoke_check.sh 'REGEX|REGEX...' COMMAND [ARGS...]   (each ;-separated REGEX must match)
# A command's exit 77 (something it needs is not installed) is passed on: CTest skips.
set -uo pipefail
expect=$1
shift
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$@" >"$out" 2>&1
rc=$?
cat "$out"
[ "$rc" -eq 77 ] && exit 77
[ "$rc" -eq 0 ] || { echo "bench-smoke: exit $rc"; exit 1; }
if grep -Eq 'errors[ =][1-9]|[^0-9][1-9][0-9]* errors([ ,.]|$)|ERROR OCCURRED|Non-2xx|Socket errors' "$out"; then
  echo "bench-smoke: requests erred"; exit 1
fi
IFS=';' read -ra figures <<<"$expect"
for f in "${figures[@]}"; do
  grep -Eq "$f" "$out" || { echo "bench-smoke: no figure matching '$f'"; exit 1; }
done
