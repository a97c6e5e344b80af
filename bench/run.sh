#!/usr/bin/env bash
# Measures the program against everyday tools on this machine, each pair
# side by side in the same run, alternating, medians:
#   1. reading a 256 MiB translation table (two shapes) against `wc -l`;
#   2. a whole release 3.0-3.1 conversion against `cp` of the same file;
#   3. the peak resident memory of a release 2.0-2.3 conversion with a
#      1 KiB and with a 256 MiB translation table;
# then the in-process reader benchmarks.  Timings vary with the machine
# and its load: this is not a test and does not run in CI.
#
#   bench/run.sh [BUILD_DIR]      (default build-bench, configured here)
# Environment: READ_REPS (21), RUN_REPS (301), RSS_REPS (5),
# INPROCESS=0 to skip the in-process benchmarks, SWEEP=1 to time the
# reader through buffers of 4 KiB to 1 MiB as well.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-build-bench}
read_reps=${READ_REPS:-21}
run_reps=${RUN_REPS:-301}
rss_reps=${RSS_REPS:-5}

[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (apt-get install time)" >&2; exit 1; }
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DCNFCONV_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target cnfconv cnfconv_table_bench cnfconv_make_table \
  cnfconv_read_table_file cnfconv_proc_compare >/dev/null
bin=$root/$build
compare=$bin/bench/cnfconv_proc_compare

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

echo "cnfconv benchmarks, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, $(uname -m)"
echo

echo "== reading a 256 MiB translation table: the reader (buffer $(grep -o 'kTranslationBufferSize = [^;]*' src/conversion/translation_table.h | cut -d= -f2- | xargs)) against wc -l"
mib=$((256 << 20))
for shape in number_then_blanks blanks_then_number; do
  file=$scratch/$shape.XLT
  "$bin/bench/cnfconv_make_table" "$shape" "$mib" "$file"
  cat "$file" >/dev/null  # both read it from the page cache
  read -r reader wc ratio < <("$compare" --reps "$read_reps" -- \
    "$bin/bench/cnfconv_read_table_file" "$file" -- wc -l "$file")
  awk -v s="$shape" -v r="$reader" -v w="$wc" -v m="$mib" 'BEGIN {
    printf "%-20s reader %7.0f us %6.2f GiB/s   wc -l %7.0f us %6.2f GiB/s   reader/wc-l throughput %.2f (target >= 0.5)\n",
      s, r, m / r / 1073.741824, w, m / w / 1073.741824, w / r }'
  if [ "${SWEEP:-0}" != 0 ]; then
    for size in 4096 16384 32768 65536 131072 262144 1048576; do
      read -r reader wc ratio < <("$compare" --reps "$read_reps" -- \
        "$bin/bench/cnfconv_read_table_file" "$file" "$size" -- wc -l "$file")
      awk -v s="$size" -v r="$reader" -v w="$wc" 'BEGIN {
        printf "  through a buffer of %7d bytes: reader %7.0f us   wc -l %7.0f us   reader/wc-l throughput %.2f\n", s, r, w, w / r }'
    done
  fi
  rm -f "$file"
done
echo

echo "== a release 3.0-3.1 conversion ('2' on standard input) against cp of the same file, same folder"
run=$scratch/run
mkdir "$run"
cp samples/3.1/BRAXEL.CNF "$run/"
printf 2 >"$scratch/key2"
read -r conv cp_us ratio < <("$compare" --reps "$run_reps" --stdin "$scratch/key2" --dir "$run" -- \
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
  "$bin/bench/cnfconv_make_table" number_then_blanks "$1" "$dir/BRAXEL.XLT"
  for ((i = 0; i < rss_reps; i++)); do
    (cd "$dir" && setsid -w /usr/bin/time -f '%M' -o "$dir/rss" "$bin/cnfconv" <"$scratch/key1" >/dev/null 2>&1)
    cat "$dir/rss"
  done | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
  rm -rf "$dir"
}
small=$(peak 1024)
large=$(peak "$mib")
printf "1 KiB table %6d KiB   256 MiB table %6d KiB   difference %d KiB (target <= 256)\n" \
  "$small" "$large" $((large - small))

if [ "${INPROCESS:-1}" != 0 ]; then
  echo
  echo "== the reader in-process, tables in memory"
  "$bin/bench/cnfconv_table_bench" --benchmark_min_time=0.2 2>/dev/null
fi
