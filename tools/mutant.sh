#!/usr/bin/env bash
# Would the suite see this fault?  Puts one deliberate change into the
# sources, builds, runs the tests, tells whether any test failed, and puts
# the sources back as they were: after every fault, on any error, and when
# it is interrupted (Ctrl+C, SIGTERM, SIGHUP).  A run killed outright
# (SIGKILL) leaves its backup behind, and the next run puts it back first.
#
#   tools/mutant.sh [OPTION]... FILE OLD NEW
#       FILE (from the top of the tree) with its one occurrence of the
#       text OLD replaced by NEW; $'...' quoting gives tabs and newlines
#   tools/mutant.sh [OPTION]... PATCH...
#       each patch (git apply, paths from the top) as a fault of its own;
#       its first line, when it starts with '#', names it
#   tools/mutant.sh [OPTION]... -l LIST
#       each line of LIST a fault: name, FILE, OLD and NEW, apart by tabs;
#       blank lines and lines starting with '#' do not count
#   tools/mutant.sh [-C TREE] [-B BUILD] --restore
#       only puts back what a killed run left changed
#
# Options:
#   -C TREE     the source tree to change (default: the one this script is in)
#   -B BUILD    the build tree (default: TREE/build-mutant, made from the
#               test preset the first time)
#   -R REGEX    only the tests whose names match (ctest -R), for a quick answer
#   -m REGEX    with -l: only the faults whose names match
#   --build CMD the build, run in TREE (default: cmake --build BUILD)
#   --test CMD  the tests, run in TREE, failing when a test fails
#               (default: ctest in BUILD on every core)
#
# One line per fault: "killed" with the tests that failed, "SURVIVED" when
# every test passed, "does not apply" or "does not build" when it could not
# be tried.  Exit status: 0 when every fault was killed, 1 when one
# survived, 2 when one could not be tried or the command line is wrong.
set -uo pipefail
shopt -u patsub_replacement 2>/dev/null || true

top=$(cd "$(dirname "$0")/.." && pwd)
tree=$top
build=
regex=
list=
only=
build_cmd=
test_cmd=
restore_only=false

die() {
  echo "mutant.sh: $*" >&2
  exit 2
}

usage() {
  sed -n '2,/^set -uo/{/^set -uo/d;s/^# \{0,1\}//;p}' "$0"
  exit "${1:-0}"
}

while [ $# -gt 0 ]; do
  case $1 in
    -C) tree=${2:?-C needs a folder}; shift 2 ;;
    -B) build=${2:?-B needs a folder}; shift 2 ;;
    -R) regex=${2:?-R needs a pattern}; shift 2 ;;
    -l) list=${2:?-l needs a file}; shift 2 ;;
    -m) only=${2:?-m needs a pattern}; shift 2 ;;
    --build) build_cmd=${2:?--build needs a command}; shift 2 ;;
    --test) test_cmd=${2:?--test needs a command}; shift 2 ;;
    --restore) restore_only=true; shift ;;
    -h | --help) usage ;;
    --) shift; break ;;
    -*) echo "mutant.sh: unknown option $1" >&2; usage 2 >&2 ;;
    *) break ;;
  esac
done

tree=$(cd "$tree" 2>/dev/null && pwd) || die "no folder $tree"
build=${build:-$tree/build-mutant}
mkdir -p "$build" || die "cannot make $build"
build=$(cd "$build" && pwd)
[ -n "$list" ] && { list=$(cd "$(dirname "$list")" && pwd)/$(basename "$list") || die "no list"; }

# One run at a time per build tree: the backup lives there.
exec 9>"$build/mutant.lock"
flock -n 9 || die "another run uses $build"

backup=$build/mutant-backup  # copies of the changed files, by their paths in TREE
journal=$backup/files        # which files those are

# Puts every file of the journal back and forgets the backup.  The file
# gets a new time, so that every build tree compiles it again.
restore() {
  [ -f "$journal" ] || return 0
  local file ok=true
  while IFS= read -r file; do
    if cp "$backup/copy/$file" "$tree/$file" && cmp -s "$backup/copy/$file" "$tree/$file"; then
      touch "$tree/$file"
    else
      echo "mutant.sh: could not put back $file; its copy is in $backup/copy" >&2
      ok=false
    fi
  done <"$journal"
  $ok && rm -rf "$backup"
  $ok
}

# Copies the files about to change, the journal last but for each file
# before it changes.
keep() {
  local file
  mkdir -p "$backup/copy"
  for file in "$@"; do
    [ -f "$tree/$file" ] || { echo "no file $file"; return 1; }
    mkdir -p "$backup/copy/$(dirname "$file")"
    cp -p "$tree/$file" "$backup/copy/$file" || return 1
    printf '%s\n' "$file" >>"$journal"
  done
}

if [ -f "$journal" ]; then
  echo "mutant.sh: putting back what an earlier run left changed:" >&2
  sed 's/^/  /' "$journal" >&2
  restore || exit 2
fi
$restore_only && exit 0

# The build and the tests run as jobs of their own, so that a signal to
# this script is acted on at once, and ends them with it.
set -m
child=
run() {
  (cd "$tree" && exec "$@") </dev/null 9>&- &
  child=$!
  wait "$child"
  local status=$?
  child=
  return "$status"
}
on_signal() {
  trap - "$1"
  [ -n "$child" ] && kill -TERM -- "-$child" 2>/dev/null
  restore
  kill -"$1" $$
}
trap restore EXIT
for signal in INT TERM HUP; do
  # shellcheck disable=SC2064
  trap "on_signal $signal" "$signal"
done

replace_once() {
  local file=$1 old=$2 new=$3 content
  [ -n "$old" ] || { echo "nothing to replace"; return 1; }
  [ -f "$tree/$file" ] || { echo "no file $file"; return 1; }
  IFS= read -r -d '' content <"$tree/$file"
  case $content in
    *"$old"*"$old"*) echo "the text is in $file more than once"; return 1 ;;
    *"$old"*) ;;
    *) echo "the text is not in $file"; return 1 ;;
  esac
  keep "$file" && printf '%s' "${content/"$old"/"$new"}" >"$tree/$file"
}

apply_patch() {
  local patch=$1 files
  files=$(cd "$tree" && git apply --numstat "$patch" 2>&1 | cut -f3) || { echo "$files"; return 1; }
  (cd "$tree" && git apply --check "$patch" 2>&1) || return 1
  # shellcheck disable=SC2086
  keep $files && (cd "$tree" && git apply "$patch")
}

configure() {
  [ -f "$build/CMakeCache.txt" ] && return 0
  (cd "$tree" && cmake --preset test -B "$build" >"$build/configure.log" 2>&1)
}

build_it() {
  if [ -n "$build_cmd" ]; then
    run bash -c "$build_cmd"
  else
    configure && run cmake --build "$build"
  fi
}

test_it() {
  if [ -n "$test_cmd" ]; then
    run bash -c "$test_cmd"
  else
    local filter=()
    [ -n "$regex" ] && filter=(-R "$regex")
    run ctest --test-dir "$build" -j "$(nproc)" --timeout 120 "${filter[@]}"
  fi
}

# How many tests ctest names as failed, and the first few of them.
failed_tests() {
  local names
  names=$(sed -n '/The following tests FAILED:/,$p' "$1" |
    sed -n 's/^[[:space:]]*[0-9]* - \([^ ]*\).*/\1/p')
  [ -n "$names" ] || return 0
  printf '%s failed: %s' "$(wc -l <<<"$names")" "$(head -n 4 <<<"$names" | paste -sd ' ' -)"
  [ "$(wc -l <<<"$names")" -le 4 ] || printf ' ...'
}

worst=0
verdict() {
  printf '%-60s %s\n' "$1" "$2"
  case $2 in
    killed*) ;;
    SURVIVED*) [ "$worst" -lt 1 ] && worst=1 ;;
    *) worst=2 ;;
  esac
}

# Tries one fault: $1 its name, then "replace FILE OLD NEW" or "patch PATCH".
try_fault() {
  local name=$1 how=$2 log=$build/mutant.log why
  shift 2
  : >"$log"
  if ! why=$("$how" "$@" 2>&1); then
    restore
    verdict "$name" "does not apply: ${why//$'\n'/ }"
    return
  fi
  if ! build_it >>"$log" 2>&1; then
    restore
    verdict "$name" "does not build (see $log)"
    return
  fi
  if test_it >>"$log" 2>&1; then
    restore
    verdict "$name" "SURVIVED: every test passed"
    return
  fi
  restore
  local failed
  failed=$(failed_tests "$log")
  verdict "$name" "killed: ${failed:-the tests failed (see $log)}"
}

if [ -n "$list" ]; then
  [ $# -eq 0 ] || die "-l takes no other faults"
  [ -r "$list" ] || die "cannot read $list"
  # Read whole first: nothing that the tests start gets the list open.
  mapfile -t faults <"$list"
  for fault in "${faults[@]}"; do
    IFS=$'\t' read -r name file old new rest <<<"$fault"
    case $name in '' | '#'*) continue ;; esac
    [ -z "$rest" ] || die "$list: more than four fields in '$name'"
    [ -z "$only" ] || [[ $name =~ $only ]] || continue
    try_fault "$name" replace_once "$file" "$old" "$new"
  done
elif [ $# -eq 3 ] && [[ $1 != *.diff && $1 != *.patch ]]; then
  try_fault "$1: '$2' -> '$3'" replace_once "$1" "$2" "$3"
elif [ $# -gt 0 ]; then
  for patch in "$@"; do
    patch=$(cd "$(dirname "$patch")" 2>/dev/null && pwd)/$(basename "$patch")
    [ -r "$patch" ] || die "cannot read $patch"
    name=$(head -n 1 "$patch")
    [[ $name == '#'* ]] && name=${name#'#'} && name=${name# } || name=$(basename "$patch")
    try_fault "$name" apply_patch "$patch"
  done
else
  usage 2 >&2
fi
exit "$worst"
