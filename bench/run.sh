#!/usr/bin/env bash
# Measures the program against everyday tools on this machine, each pair
# side by side in the same run, alternating, medians:
#   1. reading a translation table of each shape (bench/table_shapes.h),
#      1 MiB and 256 MiB, against `wc -l` on the same file;
#   2. a whole release 3.0-3.1 conversion against `cp` of the same file;
#   3. the peak resident memory of a release 2.0-2.3 conversion with a
#      1 KiB and with a 256 MiB translation table;
# then the reader in-process on the same shapes and sizes, against what
# `wc -l` does with the same bytes in memory and against the `wc -l`
# figures of 1.  Timings vary with the machine and its load: this
# is not a test and does not run in CI.
#
#   bench/run.sh [BUILD_DIR]      (default build-bench, configured here)
# Environment: READ_REPS (21), RUN_REPS (301), RSS_REPS (5), BENCH_REPS (9),
# PIN=CPUS to run everything timed under `taskset -c CPUS`,
# INPROCESS=0 to skip the in-process benchmarks, SWEEP=1 to time the
# reader through buffers of 4 KiB to 1 MiB as well.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-build-bench}
read_reps=${READ_REPS:-21}
run_reps=${RUN_REPS:-301}
rss_reps=${RSS_REPS:-5}
bench_reps=${BENCH_REPS:-9}
pin=()
[ -z "${PIN:-}" ] || pin=(taskset -c "$PIN")

[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (apt-get install time)" >&2; exit 1; }
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DCNFCONV_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target cnfconv cnfconv_table_bench cnfconv_make_table \
  cnfconv_read_table_file cnfconv_proc_compare >/dev/null
bin=$root/$build
compare=("${pin[@]}" "$bin/bench/cnfconv_proc_compare")

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

echo "cnfconv benchmarks, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, $(uname -m)${PIN:+, pinned to CPU $PIN}"
echo

buffer=$(grep -o 'kTranslationBufferSize = [^;]*' src/conversion/translation_table.h | cut -d= -f2- | xargs)
echo "== reading a translation table: the reader (buffer $buffer) against wc -l, medians of $read_reps alternating runs"
printf '%-13s %6s  %9s %9s  %9s %9s  %s\n' shape size 'reader us' 'MB/s' 'wc -l us' 'MB/s' 'reader/wc-l throughput (target >= 0.8)'
declare -A wc_rate  # shape/size: the MB/s of wc -l, for the in-process figures
for size in 1MiB 256MiB; do
  bytes=$(( ${size%MiB} << 20 ))
  for shape in $("$bin/bench/cnfconv_make_table" --list); do
    file=$scratch/$shape.XLT
    "$bin/bench/cnfconv_make_table" "$shape" "$bytes" "$file"
    cat "$file" >/dev/null  # both read it from the page cache
    read -r reader wc ratio < <("${compare[@]}" --reps "$read_reps" -- \
      "$bin/bench/cnfconv_read_table_file" "$file" -- wc -l "$file")
    wc_rate[$shape/$size]=$(awk -v w="$wc" -v b="$bytes" 'BEGIN { print b / w }')
    awk -v s="$shape" -v z="$size" -v r="$reader" -v w="$wc" -v b="$bytes" 'BEGIN {
      printf "%-13s %6s  %9.0f %9.0f  %9.0f %9.0f  %.2f\n", s, z, r, b / r, w, b / w, w / r }'
    if [ "${SWEEP:-0}" != 0 ] && [ "$size" = 256MiB ]; then
      for buffer_bytes in 4096 16384 32768 65536 131072 262144 1048576; do
        read -r reader wc ratio < <("${compare[@]}" --reps "$read_reps" -- \
          "$bin/bench/cnfconv_read_table_file" "$file" "$buffer_bytes" -- wc -l "$file")
        awk -v s="$buffer_bytes" -v r="$reader" -v w="$wc" 'BEGIN {
          printf "  through a buffer of %7d bytes: reader %7.0f us   wc -l %7.0f us   reader/wc-l throughput %.2f\n", s, r, w, w / r }'
      done
    fi
    rm -f "$file"
  done
done
echo

echo "== a release 3.0-3.1 conversion ('2' on standard input) against cp of the same file, same folder"
run=$scratch/run
mkdir "$run"
cp samples/3.1/BRAXEL.CNF "$run/"
printf 2 >"$scratch/key2"
read -r conv cp_us ratio < <("${compare[@]}" --reps "$run_reps" --stdin "$scratch/key2" --dir "$run" -- \
  "$bin/cnfconv" -- cp BRAXEL.CNF NEW.CNF)
# The last run was cp's: one more of the program, to see that it converts.
(cd "$run" && setsid -w "$bin/cnfconv" <"$scratch/key2" >/dev/null 2>&1)
cmp -s "$run/NEW.CNF" samples/3.1/expected-NEW.CNF || { echo "NEW.CNF is not the expected record" >&2; exit 1; }
printf "cnfconv %7.1f us   cp %7.1f us   cnfconv/cp time %.2f (target <= 0.8)\n" "$conv" "$cp_us" "$ratio"
echo

echo "== peak resident memory of a release 2.0-2.3 conversion ('1' on standard input), median of $rss_reps"
printf 1 >"$scratch/key1"
peak() {  # peak TABLE_BYTES: the median peak RSS in KiB
  local dir=$scratch/rss$1 i
  mkdir "$dir"
  cp samples/2.3/BRAXEL.CNF "$dir/"
  "$bin/bench/cnfconv_make_table" spaces "$1" "$dir/BRAXEL.XLT"
  for ((i = 0; i < rss_reps; i++)); do
    (cd "$dir" && setsid -w /usr/bin/time -f '%M' -o "$dir/rss" "$bin/cnfconv" <"$scratch/key1" >/dev/null 2>&1)
    cat "$dir/rss"
  done | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
  rm -rf "$dir"
}
small=$(peak 1024)
large=$(peak $((256 << 20)))
printf "1 KiB table %6d KiB   256 MiB table %6d KiB   difference %d KiB (target <= 256)\n" \
  "$small" "$large" $((large - small))

if [ "${INPROCESS:-1}" != 0 ]; then
  echo
  echo "== the reader in-process, tables in memory, against the work of wc -l on them in memory (its"
  echo "   reads of 16320 bytes, its count of LF) and against wc -l itself above;"
  echo "   medians of $bench_reps interleaved repetitions"
  "${pin[@]}" "$bin/bench/cnfconv_table_bench" --benchmark_filter='/(1|256)MiB$' \
    --benchmark_min_time=0.2 --benchmark_repetitions="$bench_reps" \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
    --benchmark_out="$scratch/inprocess.csv" --benchmark_out_format=csv >/dev/null 2>&1
  printf '%-13s %6s  %11s %11s %6s  %9s %s\n' shape size 'reader MB/s' 'wc_l MB/s' ratio \
    'wc -l MB/s' 'reader/wc-l throughput (target >= 0.8)'
  rate() {  # rate BENCHMARK: its median MB/s
    awk -F, -v n="\"$1_median\"" '$1 == n { print $6 / 1e6 }' "$scratch/inprocess.csv"
  }
  for size in 1MiB 256MiB; do
    for shape in $("$bin/bench/cnfconv_make_table" --list); do
      awk -v s="$shape" -v z="$size" -v r="$(rate "read_table/$shape/$size")" \
        -v m="$(rate "wc_l/$shape/$size")" -v w="${wc_rate[$shape/$size]}" 'BEGIN {
        printf "%-13s %6s  %11.0f %11.0f %6.2f  %9.0f %.2f\n", s, z, r, m, r / m, w, r / w }'
    done
  done
fi
