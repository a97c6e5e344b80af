#!/usr/bin/env bash
# The whole job for many folders, side by side in one run, on this
# machine's disk:
#   1. cnfupgrade -q -r over the tree (convert, keep BRAXEL.OLD, rename,
#      with its waits for the medium, shared by a batch of folders);
#   2. the shell loop over cnfconv alone, one process a folder with the key
#      of its release piped in (no backup, no rename);
#   3. cp -r of the same tree, then sync;
# each on a fresh copy of the tree, the three in turn, REPS times, medians;
# then the peak resident memory of cnfupgrade over trees of 1/10 and all
# of the folders, which must not grow past the batches under way; then a
# dry run over the tree with --diff against the same dry run without it,
# in text and in JSON, with one job and with the default jobs.  Half the
# folders hold a release 2.3 record with its table, half a release 3.1
# record.  Not a test: CI runs it once on a small tree (FOLDERS=200).
#
#   bench/upgrade.sh [BUILD_DIR]     (default build-bench, configured here)
# Environment: FOLDERS (10000), REPS (3), DIFF_REPS (15: runs of each dry
# run, in turn), SCRATCH (a folder on the disk to measure; default: a new
# one under /var/tmp).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-build-bench}
folders=${FOLDERS:-10000}
reps=${REPS:-3}
diff_reps=${DIFF_REPS:-15}

[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (apt-get install time)" >&2; exit 1; }
# A tree already configured (CI's test tree) is only built.
[ -f "$build/CMakeCache.txt" ] ||
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target cnfconv cnfupgrade >/dev/null
bin=$root/$build

scratch=${SCRATCH:-$(mktemp -d /var/tmp/cnfupgrade-bench.XXXXXX)}
trap 'rm -rf "$scratch"' EXIT

# make_tree DIR N: N folders, half release 2.3, half release 3.1.
make_tree() {
  mkdir -p "$1"
  local i
  for ((i = 0; i < $2; i += 2)); do
    mkdir "$1/r23-$i" "$1/r31-$i"
    cp samples/2.3/BRAXEL.CNF samples/2.3/BRAXEL.XLT "$1/r23-$i/"
    cp samples/3.1/BRAXEL.CNF "$1/r31-$i/"
  done
}

now_us() { echo $(($(date +%s%N) / 1000)); }

# timed NAME COMMAND...: runs the command on a fresh copy of the tree
# (made and flushed beforehand, untimed) and adds its microseconds to NAME.
declare -A times
timed() {
  local name=$1
  shift
  rm -rf "$scratch/work" "$scratch/copy"
  cp -a "$scratch/template" "$scratch/work"
  sync
  local start end
  start=$(now_us)
  "$@"
  end=$(now_us)
  times[$name]+="$((end - start)) "
}

upgrade_all() { "$bin/cnfupgrade" -q -r "$scratch/work" >/dev/null; }
loop_over_cnfconv() {
  local d
  for d in "$scratch"/work/r23-*/; do (cd "$d" && printf 1 | "$bin/cnfconv" 2>/dev/null); done
  for d in "$scratch"/work/r31-*/; do (cd "$d" && printf 2 | "$bin/cnfconv" 2>/dev/null); done
}
copy_and_sync() { cp -r "$scratch/work" "$scratch/copy" && sync; }

median() { tr ' ' '\n' | sed '/^$/d' | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

echo "cnfupgrade against the shell loop over cnfconv and cp -r + sync: $folders folders,"
echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, $(uname -m)," \
  "$(df -T "$scratch" | awk 'NR == 2 { print $2 }') at $scratch, medians of $reps"
make_tree "$scratch/template" "$folders"
for ((rep = 0; rep < reps; ++rep)); do
  timed upgrade upgrade_all
  # The tree it leaves: every folder upgraded, the old records kept.
  [ "$(cmp -s "$scratch/work/r31-0/BRAXEL.CNF" samples/3.1/expected-NEW.CNF && echo same)" = same ] ||
    { echo "cnfupgrade did not upgrade the tree" >&2; exit 1; }
  timed loop loop_over_cnfconv
  timed copy copy_and_sync
done
upgrade=$(median <<<"${times[upgrade]}")
loop=$(median <<<"${times[loop]}")
copy=$(median <<<"${times[copy]}")
awk -v u="$upgrade" -v l="$loop" -v c="$copy" -v n="$folders" 'BEGIN {
  printf "%-34s %9.3f s  %7.1f us a folder\n", "cnfupgrade -q -r (the whole job)", u / 1e6, u / n
  printf "%-34s %9.3f s  %7.1f us a folder\n", "shell loop over cnfconv", l / 1e6, l / n
  printf "%-34s %9.3f s  %7.1f us a folder\n", "cp -r, then sync", c / 1e6, c / n
  printf "cnfupgrade / loop: %.3f (target <= 0.1)   cnfupgrade / (cp -r + sync): %.2f (target <= 1)\n",
         u / l, u / c }'

echo "peak resident memory of cnfupgrade -r (-j 1, and the default jobs):"
small=$((folders / 10))
rm -rf "$scratch/work" "$scratch/copy" "$scratch/small"
make_tree "$scratch/small" "$small"
for jobs in 1 "$(nproc)"; do
  for tree in small template; do
    rm -rf "$scratch/work"
    cp -a "$scratch/$tree" "$scratch/work"
    count=$([ "$tree" = small ] && echo "$small" || echo "$folders")
    kib=$( { /usr/bin/time -f %M "$bin/cnfupgrade" -q -j "$jobs" -r "$scratch/work" >/dev/null; } 2>&1 | tail -1)
    printf '  -j %-3s %6d folders: %6d KiB\n' "$jobs" "$count" "$kib"
  done
done

# A dry run changes nothing, so every run reads the same tree, from the
# page cache after a first run of each that is not timed.
echo "a dry run with --diff against one without, medians of $diff_reps alternating runs:"
rm -rf "$scratch/work"
cp -a "$scratch/template" "$scratch/work"
dry() { "$bin/cnfupgrade" -n -r "$@" "$scratch/work" >/dev/null; }
for jobs in 1 "$(nproc)"; do
  for form in text json; do
    json=()
    [ "$form" = text ] || json=(--json)
    dry -j "$jobs" "${json[@]}"
    dry -j "$jobs" --diff "${json[@]}"
    plain= with=
    for ((rep = 0; rep < diff_reps; ++rep)); do
      start=$(now_us); dry -j "$jobs" "${json[@]}"; end=$(now_us)
      plain+="$((end - start)) "
      start=$(now_us); dry -j "$jobs" --diff "${json[@]}"; end=$(now_us)
      with+="$((end - start)) "
    done
    awk -v j="$jobs" -v f="$form" -v p="$(median <<<"$plain")" -v d="$(median <<<"$with")" 'BEGIN {
      printf "  -j %-3s %-5s without %9.1f ms   with --diff %9.1f ms   ratio %.3f (target <= 1.2)\n",
             j, f, p / 1e3, d / 1e3, d / p }'
  done
done
# What --diff adds to the output, a folder of each release.
"$bin/cnfupgrade" -n --diff "$scratch/work/r23-0" "$scratch/work/r31-0" | sed 's/^/  | /'
