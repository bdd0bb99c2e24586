#!/usr/bin/env bash
# rafdump benchmark: writes the benchmark result file (20 modes of 50,000
# nodes), then times `rafdump --modes --csv` on it side by side with the
# report program on the same file. Prints the median times, their ratio
# and rafdump's peak resident memory.
#
#   bench/rafdump.sh [RUNS]        (default 5)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-5}"
build="$root/build-bench"
nodes=50000
modes=20
memory=20   # millions of words for the report program

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVINTA_TESTS=ON -DVINTA_BENCH=OFF \
  -DVINTA_SANITIZE=OFF -DVINTA_WERROR=OFF >/dev/null
cmake --build "$build" -j 8 --target vinta rafdump make_model >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$build/tests/make_model" --nodes "$nodes" --modes "$modes" "$work/big.raf"

now() { date +%s%N; }
median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

report_times=()
dump_times=()
rss_kb=n/a
for _ in $(seq "$runs"); do
  rm -f "$work/report.txt"
  start=$(now)
  printf '%s\n%s\n' "$work/big.raf" "$work/report.txt" | "$build/vinta" "$memory" >/dev/null
  report_times+=($(( $(now) - start )))
  start=$(now)
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -f %M -o "$work/rss" "$build/rafdump" --modes --csv "$work/big.raf" >"$work/modes.csv"
    rss_kb=$(tail -n 1 "$work/rss")
  else
    "$build/rafdump" --modes --csv "$work/big.raf" >"$work/modes.csv"
  fi
  dump_times+=($(( $(now) - start )))
done

ms() { awk -v ns="$1" 'BEGIN {printf "%.1f", ns / 1e6}'; }
r=$(printf '%s\n' "${report_times[@]}" | median)
d=$(printf '%s\n' "${dump_times[@]}" | median)
echo "model: $modes modes x $nodes nodes; $runs runs"
echo "report program          median $(ms "$r") ms  ($(stat -c %s "$work/report.txt") bytes)"
echo "rafdump --modes --csv   median $(ms "$d") ms  ($(stat -c %s "$work/modes.csv") bytes)"
awk -v d="$d" -v r="$r" 'BEGIN {printf "ratio rafdump / report: %.2f (goal: at most 2)\n", d / r}'
if [ "$rss_kb" != n/a ]; then
  awk -v k="$rss_kb" 'BEGIN {printf "rafdump peak resident memory: %.1f MiB (goal: under 64 MiB)\n", k / 1024}'
else
  echo "rafdump peak resident memory: not measured (/usr/bin/time is missing)"
fi
