#!/usr/bin/env bash
# End-to-end benchmark: the program against the I/O floor of this machine.
#
# The floor is bench/io_floor, one small process that reads the result file
# once and writes as many bytes as the report has, through one reused 1 MiB
# buffer: the least any program that makes this report must do. Three
# commands are run interleaved, in turn, so that a change in the machine's
# load touches all alike:
#   program   the program as a user runs it (node-line workers by default)
#   no workers  the program with the node-line workers turned off
#             (VINTA_WORKERS=0; long reads are still spread over threads)
#   floor     bench/io_floor
# on two models:
#   medium    20 modes x  50,000 nodes (input  48 MB, report  82 MB)
#   large     50 modes x 200,000 nodes (input 480 MB, report 820 MB); skipped,
#             with a message, when the machine has too little free memory
# and in two conditions:
#   warm      runs one after another
#   pause     2 s of idleness before each run, after which a virtual machine
#             may have taken idle memory back and fresh memory costs more
# Each line shows the median times and the median ratios to the floor. The
# goals: medium at most 1.2 (warm) and 1.3 (pause); large at most 1.3; no
# workers at most 1.8; peak resident memory at most the arrays + 64 MiB.
# Times are wall-clock: on a busy machine they are noisy, so compare runs
# taken on a quiet one.
#
#   bench/e2e.sh [RUNS]        (default 7 runs of each command per line)
#   VINTA_BENCH_MODELS="medium" bench/e2e.sh    only the medium model
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-7}"
models="${VINTA_BENCH_MODELS:-medium large}"
build="$root/build-bench"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVINTA_TESTS=ON -DVINTA_BENCH=OFF \
  -DVINTA_SANITIZE=OFF -DVINTA_WERROR=OFF >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target vinta make_model >/dev/null
"${CXX:-c++}" -std=c++20 -O2 -o "$build/io_floor" "$root/bench/io_floor.cpp"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

now() { date +%s%N; }
median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
ms() { awk -v ns="$1" 'BEGIN {printf "%7.1f", ns / 1e6}'; }
free_mib() { awk '/^MemAvailable:/ {print int($2 / 1024)}' /proc/meminfo; }

# run_one KIND INPUT REPORT BYTES MEMORY: runs one command, prints its time in ns.
run_one() {
  local kind=$1 input=$2 report=$3 bytes=$4 memory=$5 start end
  rm -f "$report"
  sync -f "$work" 2>/dev/null || true
  [ "$pause" = 0 ] || sleep "$pause"
  start=$(now)
  case $kind in
    program) printf '%s\n%s\n' "$input" "$report" | "$build/vinta" "$memory" >/dev/null ;;
    single) printf '%s\n%s\n' "$input" "$report" | VINTA_WORKERS=0 "$build/vinta" "$memory" >/dev/null ;;
    floor) "$build/io_floor" "$input" "$report" "$bytes" ;;
  esac
  end=$(now)
  echo $(( end - start ))
}

for model in $models; do
  case $model in
    medium) modes=20; nodes=50000 ;;
    large) modes=50; nodes=200000 ;;
    *) echo "unknown model: $model" >&2; exit 2 ;;
  esac
  values=$(( modes * nodes * 6 ))
  input_mib=$(( values * 8 / 1048576 ))
  report_mib=$(( modes * nodes * 82 / 1048576 ))
  # The arrays, the input and both reports in the page cache, and room.
  need_mib=$(( 2 * input_mib + 2 * report_mib + 512 ))
  if [ "$(free_mib)" -lt "$need_mib" ]; then
    echo "$model model skipped: it needs about $need_mib MiB of free memory, $(free_mib) MiB are available"
    continue
  fi
  memory=$(( values * 2 / 1000000 + 2 ))   # millions of words: the modes and room
  input="$work/$model.raf"
  "$build/tests/make_model" --nodes "$nodes" --modes "$modes" "$input"
  input_bytes=$(stat -c %s "$input")

  # The reports with and without workers must be the same file; the bytes
  # of the report are what the floor writes.
  pause=0
  run_one program "$input" "$work/a.txt" 0 "$memory" >/dev/null
  run_one single "$input" "$work/b.txt" 0 "$memory" >/dev/null
  cmp -s "$work/a.txt" "$work/b.txt" || { echo "the reports with and without workers differ" >&2; exit 1; }
  report_bytes=$(stat -c %s "$work/a.txt")
  rm -f "$work/a.txt" "$work/b.txt"
  rss_kb=$( { printf '%s\n%s\n' "$input" "$work/r.txt" | /usr/bin/time -f %M "$build/vinta" "$memory" >/dev/null; } 2>&1 | tail -n 1) || rss_kb=
  rm -f "$work/r.txt"

  echo "$model model: $modes modes x $nodes nodes; input $input_bytes bytes, report $report_bytes bytes; $runs runs each"
  for pause in 0 2; do
    program=(); single=(); floor=(); ratio_p=(); ratio_s=()
    for _ in $(seq "$runs"); do
      f=$(run_one floor "$input" "$work/out.txt" "$report_bytes" "$memory")
      p=$(run_one program "$input" "$work/out.txt" "$report_bytes" "$memory")
      s=$(run_one single "$input" "$work/out.txt" "$report_bytes" "$memory")
      program+=("$p"); single+=("$s"); floor+=("$f")
      # The ratio of each turn against the floor of the same turn.
      ratio_p+=("$(awk -v a="$p" -v b="$f" 'BEGIN {printf "%.4f", a / b}')")
      ratio_s+=("$(awk -v a="$s" -v b="$f" 'BEGIN {printf "%.4f", a / b}')")
    done
    rm -f "$work/out.txt"
    condition=$([ "$pause" = 0 ] && echo "warm " || echo "pause")
    mp=$(printf '%s\n' "${program[@]}" | median)
    ms_=$(printf '%s\n' "${single[@]}" | median)
    mf=$(printf '%s\n' "${floor[@]}" | median)
    rp=$(printf '%s\n' "${ratio_p[@]}" | median)
    rs=$(printf '%s\n' "${ratio_s[@]}" | median)
    printf '  %s  floor %s ms   program %s ms  ratio %.2f   no workers %s ms  ratio %.2f\n' \
      "$condition" "$(ms "$mf")" "$(ms "$mp")" "$rp" "$(ms "$ms_")" "$rs"
  done
  arrays_mib=$(awk -v n="$nodes" -v m="$modes" 'BEGIN {printf "%.1f", (m * n * 6 * 8 + n * 4 + m * 8) / 1048576}')
  if [ -n "$rss_kb" ]; then
    awk -v k="$rss_kb" -v a="$arrays_mib" \
      'BEGIN {printf "  peak resident memory %.1f MiB (arrays %.1f MiB; goal: at most arrays + 64 MiB)\n", k / 1024, a}'
  fi
  rm -f "$input"
done
