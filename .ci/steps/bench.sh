#!/usr/bin/env bash
# The benchmarks build and run: each once, briefly, on its small tables.
# Their figures mean nothing on a shared CI machine; bench/run.sh measures.
set -euo pipefail
cd "$(dirname "$0")/../.."

.ci/need-packages cmake ninja-build g++ libbenchmark-dev time

# The tree of the test preset, whose flags the benchmarks share: only the
# benchmarks are new in it.
build=build
cmake --preset test -DCNFCONV_BENCH=ON >/dev/null
cmake --build "$build" --target cnfconv cnfconv_table_bench cnfconv_make_table \
  cnfconv_read_table_file cnfconv_proc_compare

"$build/bench/cnfconv_table_bench" --benchmark_filter='/1KiB$' --benchmark_min_time=0.01

# The helpers of bench/run.sh, once each on small files.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for shape in $("$build/bench/cnfconv_make_table" --list); do
  "$build/bench/cnfconv_make_table" "$shape" 1024 "$scratch/$shape.XLT"
  "$build/bench/cnfconv_read_table_file" "$scratch/$shape.XLT"
  "$build/bench/cnfconv_read_table_file" "$scratch/$shape.XLT" 7
done
cp samples/3.1/BRAXEL.CNF "$scratch/"
printf 2 >"$scratch/key"
"$build/bench/cnfconv_proc_compare" --reps 3 --stdin "$scratch/key" --dir "$scratch" -- \
  "$PWD/$build/cnfconv" -- cp BRAXEL.CNF NEW.CNF
(cd "$scratch" && "$OLDPWD/$build/cnfconv" <key >/dev/null 2>&1)
cmp samples/3.1/expected-NEW.CNF "$scratch/NEW.CNF"
# cnfupgrade against the shell loop and cp -r + sync, once, on a small tree.
FOLDERS=200 REPS=1 bash bench/upgrade.sh "$build"
echo "bench: built and ran"
