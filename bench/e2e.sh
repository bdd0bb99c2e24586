#!/usr/bin/env bash
# End-to-end benchmark: writes a large result file (20 modes of 50,000
# nodes: 6 million mode values, a report of about 80 MB), runs the program
# on it several times and measures, in the same run, the I/O floor of this
# machine: reading the same input file (cat) and writing as many bytes as
# the report has (dd). Prints the median times, the ratio program / floor
# and the program's peak resident memory.
#
#   bench/e2e.sh [RUNS]        (default 5)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-5}"
build="$root/build-bench"
nodes=50000
modes=20
memory=20   # millions of words: the 12 million words of the modes and room to spare

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVINTA_TESTS=ON >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target vinta make_model >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$build/tests/make_model" --nodes "$nodes" --modes "$modes" "$work/big.raf"
input_bytes=$(stat -c %s "$work/big.raf")

now() { date +%s%N; }
median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

program_times=()
rss_kb=n/a
for _ in $(seq "$runs"); do
  rm -f "$work/report.txt"
  start=$(now)
  if [ -x /usr/bin/time ]; then
    printf '%s\n%s\n' "$work/big.raf" "$work/report.txt" |
      /usr/bin/time -f %M -o "$work/rss" "$build/vinta" "$memory" >/dev/null
    rss_kb=$(tail -n 1 "$work/rss")
  else
    printf '%s\n%s\n' "$work/big.raf" "$work/report.txt" | "$build/vinta" "$memory" >/dev/null
  fi
  program_times+=($(( $(now) - start )))
done
report_bytes=$(stat -c %s "$work/report.txt")

read_times=()
write_times=()
for _ in $(seq "$runs"); do
  start=$(now)
  cat "$work/big.raf" >/dev/null
  read_times+=($(( $(now) - start )))
  rm -f "$work/floor.txt"
  start=$(now)
  dd if=/dev/zero of="$work/floor.txt" bs=1M count="$report_bytes" iflag=count_bytes status=none
  write_times+=($(( $(now) - start )))
done

ms() { awk -v ns="$1" 'BEGIN {printf "%.1f", ns / 1e6}'; }
p=$(printf '%s\n' "${program_times[@]}" | median)
r=$(printf '%s\n' "${read_times[@]}" | median)
w=$(printf '%s\n' "${write_times[@]}" | median)
floor=$(( r + w ))
echo "model: $modes modes x $nodes nodes; input $input_bytes bytes, report $report_bytes bytes; $runs runs"
echo "program        median $(ms "$p") ms"
echo "floor (cat+dd) median $(ms "$floor") ms  (read $(ms "$r") ms, write $(ms "$w") ms)"
awk -v p="$p" -v f="$floor" 'BEGIN {printf "ratio program / floor: %.2f (goal: at most 2)\n", p / f}'
arrays_mib=$(awk -v n="$nodes" -v m="$modes" 'BEGIN {printf "%.1f", (m * n * 6 * 8 + n * 4 + m * 8) / 1048576}')
if [ "$rss_kb" != n/a ]; then
  awk -v k="$rss_kb" -v a="$arrays_mib" 'BEGIN {printf "peak resident memory: %.1f MiB (goal: at most %.1f MiB of arrays + 64 MiB)\n", k / 1024, a}'
else
  echo "peak resident memory: not measured (/usr/bin/time is missing)"
fi
