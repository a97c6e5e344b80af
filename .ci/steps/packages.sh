#!/usr/bin/env bash
# The packages as a user gets them: a Release tree, the .deb and the .tar.gz
# made by cpack, their control data and contents, lintian's verdict, and the
# .deb unpacked into a scratch root, whose program converts the samples and
# whose man page renders.  Then the documentation tests, with their tools
# installed, may no longer be skipped.
set -euo pipefail
cd "$(dirname "$0")/../.."
top=$PWD

export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends \
  cmake make g++ dpkg-dev file groff-base man-db gzip python3 lintian >/dev/null

build=$top/build-packages
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON -DCNFCONV_WERROR=ON >/dev/null
cmake --build "$build" -j2 --target cnfconv cnfconv_list_codes cnfconv_man cnfconv_changelog >/dev/null

echo "--- documentation tests"
(cd "$build" && CNFCONV_DOCS_STRICT=1 ctest -L docs --output-on-failure)

echo "--- cpack"
rm -f "$build"/cnfconv_*.deb "$build"/cnfconv-*.tar.gz
(cd "$build" && cpack -G "DEB;TGZ" >/dev/null)
deb=$(ls "$build"/cnfconv_*.deb)
tgz=$(ls "$build"/cnfconv-*.tar.gz)

echo "--- $(basename "$deb")"
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"
echo "--- $(basename "$tgz")"
tar -tzvf "$tgz"

fail() { echo "packages: $*" >&2; exit 1; }
contents=$(dpkg-deb --contents "$deb")
for path in ./usr/bin/cnfconv ./usr/share/man/man1/cnfconv.1.gz \
            ./usr/share/doc/cnfconv/README.md ./usr/share/doc/cnfconv/copyright; do
  grep -q " $path\$" <<<"$contents" || fail "$path missing from the .deb"
done
for field in Package Version Architecture Maintainer Section Depends Description; do
  [ -n "$(dpkg-deb --field "$deb" "$field")" ] || fail "the .deb has no $field"
done
[ "$(dpkg-deb --field "$deb" Section)" = utils ] || fail "section is not utils"
listing=$(tar -tzf "$tgz")
grep -q '/bin/cnfconv$' <<<"$listing" || fail "bin/cnfconv missing from the .tar.gz"
grep -q '/share/man/man1/cnfconv.1.gz$' <<<"$listing" || fail "the man page is missing from the .tar.gz"

echo "--- lintian"
if command -v lintian >/dev/null; then
  # Errors fail the step; warnings and notes are shown.  The notes left are
  # the original program's spelling, kept on purpose, and hardening flags
  # the default toolchain does not set.
  verdict=$(lintian --display-info "$deb" 2>&1 || true)
  printf '%s\n' "$verdict"
  ! grep -q '^E:' <<<"$verdict" || fail "lintian reports errors"
else
  echo "lintian is not installed"
fi

echo "--- the installed program"
root=$(mktemp -d "${TMPDIR:-/tmp}/cnfconv-root.XXXXXX")
scratch=$(mktemp -d "${TMPDIR:-/tmp}/cnfconv-scratch.XXXXXX")
trap 'rm -rf "$root" "$scratch"' EXIT
dpkg -x "$deb" "$root"
file "$root/usr/bin/cnfconv"
convert() {  # SAMPLE KEY: converts a copy of the sample with the installed program
  local dir=$scratch/$1 status=0
  mkdir "$dir"
  cp "$top/samples/$1"/BRAXEL.* "$dir/"
  (cd "$dir" && printf '%s' "$2" | "$root/usr/bin/cnfconv" >"$dir/stdout" 2>"$dir/screen") || status=$?
  [ "$status" -eq 0 ] || { cat "$dir/screen" "$dir/stdout"; fail "sample $1, key $2: exit status $status"; }
  [ ! -s "$dir/stdout" ] || fail "sample $1: standard output is not empty"
  cmp "$dir/NEW.CNF" "$top/samples/$1/expected-NEW.CNF" || fail "sample $1: NEW.CNF differs from the expected record"
  echo "sample $1, key $2: exit status 0, NEW.CNF equals samples/$1/expected-NEW.CNF"
}
convert 3.1 2
convert 2.3 1

echo "--- the installed man page"
page=$root/usr/share/man/man1/cnfconv.1.gz
warnings=$(zcat "$page" | groff -ww -z -man 2>&1)
[ -z "$warnings" ] || fail "groff warns about the installed man page: $warnings"
rendered=$(MANWIDTH=80 man -l "$page" 2>"$scratch/man.err")
[ ! -s "$scratch/man.err" ] || { cat "$scratch/man.err"; fail "man -l complains"; }
for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" TROUBLESHOOTING FILES EXAMPLES "SEE ALSO"; do
  grep -q "^$section" <<<"$rendered" || fail "the man page has no $section section"
done
grep -q 'Runtime error' <<<"$rendered" || fail "the man page does not show the report"
echo "man -l renders $(wc -l <<<"$rendered") lines, groff gives no warning"
echo "packages: good"
