#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in their own tree and runs each
# for a minute on a copy of its committed corpus.  An input that breaks a
# property is left in the scratch folder and shown in hex; commit it under
# fuzz/regressions/<target>/ so the replay test keeps it.
set -euo pipefail
cd "$(dirname "$0")/../.."

.ci/need-packages cmake ninja-build clang libclang-rt-dev

# Warnings are errors in the gcc builds; clang's own extra ones are only
# shown here, so that they cannot stop the fuzzing.
build=build-fuzz
cmake -S . -B "$build" -DCNFCONV_FUZZ=ON -DBUILD_TESTING=OFF -DCNFCONV_WERROR=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all" >/dev/null
cmake --build "$build" -j"$(nproc)" --target fuzz_table_reader fuzz_run

seconds=${FUZZ_SECONDS:-60}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
for target in table_reader run; do
  mkdir -p "$scratch/$target/corpus" "$scratch/$target/found"
  cp fuzz/corpus/"$target"/* "$scratch/$target/corpus/"
  echo "fuzz_$target: ${seconds} s"
  if ! "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len=20000 -timeout=10 \
      -print_final_stats=1 -artifact_prefix="$scratch/$target/found/" \
      "$scratch/$target/corpus" >"$scratch/$target/log" 2>&1; then
    status=1
    grep -E 'broken:|ERROR|SUMMARY' "$scratch/$target/log" | head -20 || true
    for input in "$scratch/$target/found"/*; do
      [ -e "$input" ] || continue
      echo "input that broke fuzz_$target ($(basename "$input")):"
      od -An -tx1 -v "$input" | head -40
    done
  fi
  grep -E '^stat::number_of_executed_units|^Done' "$scratch/$target/log" || true
done
exit "$status"
