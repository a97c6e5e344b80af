#!/usr/bin/env bash
# tools/mutant.sh on a scratch tree of one file, with stand-ins for the
# build and the tests: it tells a fault the tests see from one they miss
# and from one it cannot try, and the file is as it was afterwards, also
# when the run is interrupted, or killed and the next run puts it back.
set -euo pipefail
mutant=$(cd "$(dirname "$0")/../.." && pwd)/tools/mutant.sh
tree=$(mktemp -d "${TMPDIR:-/tmp}/mutant-test.XXXXXX")
trap 'rm -rf "$tree"' EXIT
printf 'int limit = 100;\n' >"$tree/code.txt"
original=$(cat "$tree/code.txt")

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# expect STATUS TEXT ARGUMENT...: mutant.sh with the arguments ends with
# STATUS, says TEXT, and leaves code.txt as it was.
expect() {
  local want=$1 text=$2 out status=0
  shift 2
  out=$("$mutant" -C "$tree" "$@" 2>&1) || status=$?
  [ "$status" -eq "$want" ] || fail "status $status, not $want, of $*: $out"
  [[ $out == *"$text"* ]] || fail "no '$text' from $*: $out"
  [ "$(cat "$tree/code.txt")" = "$original" ] || fail "code.txt not put back after $*"
}

fault=(code.txt 'limit = 100' 'limit = 5')
expect 0 killed --build true --test '! grep -q "limit = 5;" code.txt' "${fault[@]}"
expect 1 SURVIVED --build true --test true "${fault[@]}"
expect 2 'does not apply' --build true --test true code.txt 'limit = 7' 'limit = 5'
expect 2 'does not build' --build false --test true "${fault[@]}"

# A signal while the tests run ends them at once, and the file goes back.
SECONDS=0
expect 143 '' --build true --test 'kill -TERM $PPID; sleep 20' "${fault[@]}"
[ "$SECONDS" -lt 10 ] || fail "the tests ran on after SIGTERM"
expect 130 '' --build true --test 'kill -INT $PPID; sleep 20' "${fault[@]}"

# Killed outright, the run leaves its change; the next one puts it back.
status=0
bash -c '"$@"; exit $?' killed "$mutant" -C "$tree" --build true --test 'kill -KILL $PPID' "${fault[@]}" \
  >/dev/null 2>&1 || status=$?
[ "$status" -eq 137 ] || fail "status $status of a killed run"
grep -q 'limit = 5;' "$tree/code.txt" || fail "the killed run changed nothing"
expect 0 'putting back' --restore
echo "mutant.sh: all cases passed"
