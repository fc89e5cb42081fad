#!/usr/bin/env bash
# Runs one benchmark program (bench/NAME.qor) with the qor under test and
# writes its log; fails, printing no figure, when qor fails or the program
# reported nothing.
set -euo pipefail
source "$(dirname "$0")/common.sh"
program=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export BENCH_LIB="$bench_lib" BENCH_QUICK="$quick"
status=0
(cd "$tmp" && "$qor" --option nosource --option nosteptimes --option nonotes --log "$tmp/log" \
  "$root/$program") >/dev/null 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  fail "qor exited with status $status running $program: $(grep -m3 '^ERROR' "$tmp/log" 2>/dev/null || true)"
fi
grep -q '^RESULT|' "$tmp/log" || fail "$program reported no result"
grep -v '^NOTE' "$tmp/log"
