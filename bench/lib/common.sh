# Shared by the shell benchmarks: the qor under test (QOR, by default the
# build's), quick mode (BENCH_QUICK=1), runs whose failure stops the
# benchmark before it prints a figure, medians with their spread, and the
# RESULT line that bench/run gathers into its table.
shopt -s inherit_errexit
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
qor=${QOR:-$root/build/bin/qor}
quick=${BENCH_QUICK:-0}
bench_lib="$root/bench/lib"

fail() {
  echo "benchmark failed: $*" >&2
  exit 1
}

# Runs qor with these arguments, its log in $1; fails the benchmark when
# qor fails.
run_qor() {
  local log=$1; shift
  "$qor" --log "$log" "$@" >/dev/null 2>&1 || fail "qor $* exited with status $? (log: $(tail -3 "$log" 2>/dev/null))"
}

# Wall time of a command in microseconds; fails the benchmark when the
# command fails.
wall_us() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 || fail "$* exited with status $?"
  end=$(date +%s%N)
  echo $(( (end - start) / 1000 ))
}

# "median unit (low-high)" of numbers, and the median alone.
median_of() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END{m = NR % 2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2; print m}'; }
spread_of() {
  local unit=$1; shift
  printf '%s\n' "$@" | sort -g | awk -v u="$unit" '{v[NR]=$1} END{m = NR % 2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2; printf "%.1f %s (%.1f-%.1f)", m, u, v[1], v[NR]}'
}

# report PATH OURS_TEXT PEER_TEXT OURS PEER GOAL: prints the readable line
# and the RESULT line; GOAL is the largest ratio that meets it, or "-".
report() {
  local path=$1 ours_text=$2 peer_text=$3 ours=$4 peer=$5 goal=$6
  awk -v p="$path" -v ot="$ours_text" -v pt="$peer_text" -v o="$ours" -v q="$peer" -v g="$goal" 'BEGIN{
    if (q <= 0) { print "benchmark failed: the peer measured nothing" > "/dev/stderr"; exit 1 }
    r = o / q
    gt = g == "-" ? "-" : sprintf("<= %.1f", g)
    met = g == "-" ? "-" : (r <= g ? "yes" : "no")
    printf "%s: ours %s, peer %s, ratio %.2f (goal %s)\n", p, ot, pt, r, gt
    printf "RESULT|%s|%s|%s|%.2f|%s|%s\n", p, ot, pt, r, gt, met }'
}
