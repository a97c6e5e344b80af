#!/usr/bin/env bash
# cnfupgrade.exe under Wine on a table of folder states, named by a
# wildcard that the program expands itself: every file's bytes afterwards;
# a second run changes nothing; --undo gives the original bytes back;
# --dry-run changes nothing.
#
#   upgrade_table.sh CNFUPGRADE_EXE SAMPLES WORK [EMULATOR]
set -euo pipefail
exe=$(realpath "$1") samples=$(realpath "$2") work=$3 emulator=${4:-wine}
rm -rf "$work"
mkdir -p "$work"
cd "$work"
fail() { echo "FAILED: $*" >&2; exit 1; }

lay_out() {
  mkdir site-2.3 site-3.1 site-already site-broken site-no-table site-odd site-old site-new \
        "site with blank" other
  cp "$samples"/2.3/BRAXEL.CNF "$samples"/2.3/BRAXEL.XLT site-2.3/
  cp "$samples"/3.1/BRAXEL.CNF site-3.1/
  cp "$samples"/3.1/expected-NEW.CNF site-already/BRAXEL.CNF
  cp "$samples"/2.3/BRAXEL.CNF site-broken/
  sed '133s/.*/13O\r/' "$samples"/2.3/BRAXEL.XLT >site-broken/BRAXEL.XLT
  cp "$samples"/2.3/BRAXEL.CNF site-no-table/
  head -c 1000 "$samples"/2.3/BRAXEL.CNF >site-odd/BRAXEL.CNF
  cp "$samples"/3.1/BRAXEL.CNF site-old/
  printf 'mine' >site-old/BRAXEL.OLD
  cp "$samples"/3.1/BRAXEL.CNF site-new/
  printf 'data of its own' >site-new/NEW.CNF
  cp "$samples"/3.1/BRAXEL.CNF "site with blank"/
  cp "$samples"/3.1/BRAXEL.CNF other/
}
state() { find . -type f -printf '%p %s %T@\n' | sort; find . -type f -exec md5sum {} + | sort; }
upgrade() { "$emulator" "$exe" "$@" 2>/dev/null | tr -d '\r'; }
action_of() { grep -F "\"folder\":\"$1\"" <<<"$2" | grep -o '"action":"[a-z]*"' | cut -d'"' -f4; }

lay_out
original=$(state)
# What a run would do, changing nothing.
dry=$(upgrade --dry-run --json 'site*') || true
[ "$(state)" = "$original" ] || fail "--dry-run changed the folders"
[ "$(action_of site-2.3 "$dry")" = upgraded ] || fail "--dry-run: $dry"

status=0
first=$(upgrade --json 'site*') || status=$?
[ "$status" -eq 1 ] || fail "exit status $status: $first"
[ "$(grep -c '"folder":"site' <<<"$first")" -eq 9 ] || fail "not 9 folders: $first"
! grep -q '"folder":"other"' <<<"$first" || fail "the wildcard took 'other' in"
declare -A want=([site-2.3]=upgraded [site-3.1]=upgraded [site-already]=already
  [site-broken]=failed [site-no-table]=failed [site-odd]=skipped [site-old]=skipped
  [site-new]=upgraded ["site with blank"]=upgraded)
for folder in "${!want[@]}"; do
  [ "$(action_of "$folder" "$first")" = "${want[$folder]}" ] ||
    fail "$folder: not ${want[$folder]}: $(grep -F "\"$folder\"" <<<"$first")"
done
grep -q "BRAXEL.XLT:133:1: '13O' is not a number" <<<"$first" || fail "no table reason: $first"
for folder in site-2.3 site-3.1 site-new "site with blank"; do
  release=3.1
  [ "$folder" != site-2.3 ] || release=2.3
  cmp -s "$folder/BRAXEL.CNF" "$samples/$release/expected-NEW.CNF" || fail "$folder: BRAXEL.CNF"
  cmp -s "$folder/BRAXEL.OLD" "$samples/$release/BRAXEL.CNF" || fail "$folder: BRAXEL.OLD"
  [ ! -e "$folder/BRAXEL.\$\$\$" ] || fail "$folder: BRAXEL.\$\$\$ left"
done
[ "$(cat site-new/NEW.CNF)" = 'data of its own' ] || fail "NEW.CNF touched"
[ "$(cat site-old/BRAXEL.OLD)" = mine ] || fail "BRAXEL.OLD overwritten"
cmp -s other/BRAXEL.CNF "$samples/3.1/BRAXEL.CNF" || fail "'other' changed"

upgraded=$(state)
second=$(upgrade 'site*') || true
[ "$(state)" = "$upgraded" ] || fail "the second run changed the folders"
grep -q '^9 folders: 0 upgraded, 5 already, 2 skipped, 2 failed$' <<<"$second" || fail "$second"

upgrade --undo 'site*' >/dev/null || true
[ "$(state | grep -v ' [0-9.]*$' | sort)" = "$(echo "$original" | grep -v ' [0-9.]*$' | sort)" ] ||
  fail "--undo did not give the original bytes back"
echo "cnfupgrade.exe: 9 folders by 'site*': upgraded, already, skipped and failed as they should;" \
     "a second run changes nothing; --undo gives the bytes back"
echo "1 passed, 0 failed"
