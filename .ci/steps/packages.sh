#!/usr/bin/env bash
# The packages as a user gets them: a Release tree, the .deb and the .tar.gz
# made by cpack, their control data and contents, the licence, lintian's
# verdict with the package's overrides, the hardening of the program, a
# second build from the same sources elsewhere that must give the same
# bytes, and the .deb unpacked into a scratch root, whose program converts
# the samples, whose man page renders and passes mandoc's lint, and whose
# Ansible examples are docs/fleet's and pass a syntax check.  Before
# that the documentation tests, with their tools installed, may no longer be
# skipped.
set -euo pipefail
cd "$(dirname "$0")/../.."
top=$PWD

# devscripts for hardening-check; mandoc for its lint of the man page.
.ci/need-packages cmake make g++ dpkg-dev file groff-base man-db gzip python3 lintian mandoc \
  devscripts binutils ninja-build emscripten esbuild node-jszip jq ansible-core
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

fail() { echo "packages: $*" >&2; exit 1; }
scratch=$(mktemp -d "${TMPDIR:-/tmp}/cnfconv-packages.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# Every date in the packages comes from here, as in a Debian build: the
# time of the commit, or of the newest source file outside git.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null ||
                      find . -path ./.git -prune -o -type f -printf '%T@\n' | sort -n | tail -1 | cut -d. -f1)
fi
export SOURCE_DATE_EPOCH
echo "SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH ($(date -u -d "@$SOURCE_DATE_EPOCH" +%F))"

# The documentation tests run in the tree of the test preset, which the
# test step of .ci/run has built already.
build=$top/build
[ -f "$build/CMakeCache.txt" ] || cmake --preset test >/dev/null
cmake --build "$build" --target cnfconv cnfconv_list_codes cnfconv_json_fields cnfconv_man cnfcheck cnfcheck_man \
  cnfupgrade cnfupgrade_man >/dev/null

echo "--- documentation tests"
(cd "$build" && CNFCONV_DOCS_STRICT=1 ctest -L docs --output-on-failure)

# package_build SOURCE BUILD: the packages as the README makes them, with
# the web page built from the same sources.
package_build() {
  (cd "$1" && cmake --preset web >/dev/null && cmake --build --preset web >/dev/null)
  cmake -S "$1" -B "$2" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DCNFCONV_WEB_PAGE="$1/build-web/cnfconv.html" >/dev/null
  cmake --build "$2" -j"$(nproc)" >/dev/null
  rm -f "$2"/cnfconv_*.deb "$2"/cnfconv-*.tar.gz
  (cd "$2" && cpack -G "DEB;TGZ" >/dev/null)
}

echo "--- cpack"
package_build "$top" "$top/build-packages"
deb=$(ls "$top"/build-packages/cnfconv_*.deb)
tgz=$(ls "$top"/build-packages/cnfconv-*.tar.gz)
version=$(dpkg-deb --field "$deb" Version)

echo "--- $(basename "$deb")"
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"
echo "--- $(basename "$tgz")"
tar -tzvf "$tgz"

contents=$(dpkg-deb --contents "$deb")
for path in ./usr/bin/cnfconv ./usr/share/man/man1/cnfconv.1.gz \
            ./usr/bin/cnfcheck ./usr/share/man/man1/cnfcheck.1.gz \
            ./usr/bin/cnfupgrade ./usr/share/man/man1/cnfupgrade.1.gz \
            ./usr/share/doc/cnfconv/README.md ./usr/share/doc/cnfconv/copyright \
            ./usr/share/doc/cnfconv/changelog.gz ./usr/share/lintian/overrides/cnfconv \
            ./usr/share/cnfconv/cnfconv.html ./usr/share/doc/cnfconv/examples/README.md \
            ./usr/share/doc/cnfconv/examples/upgrade.yml ./usr/share/doc/cnfconv/examples/inventory.yml \
            ./usr/share/doc/cnfconv/examples/library/braxel_upgrade.py; do
  grep -q " $path\$" <<<"$contents" || fail "$path missing from the .deb"
done
for field in Package Version Architecture Maintainer Section Depends Description; do
  [ -n "$(dpkg-deb --field "$deb" "$field")" ] || fail "the .deb has no $field"
done
[ "$(dpkg-deb --field "$deb" Section)" = utils ] || fail "section is not utils"
# The archive unpacks into one folder named after the package, as the
# README says.
listing=$(tar -tzf "$tgz")
top_folder=cnfconv-$version-Linux
for path in bin/cnfconv share/man/man1/cnfconv.1.gz bin/cnfcheck share/man/man1/cnfcheck.1.gz \
            bin/cnfupgrade share/man/man1/cnfupgrade.1.gz \
            share/doc/cnfconv/README.md share/doc/cnfconv/copyright share/cnfconv/cnfconv.html \
            share/doc/cnfconv/examples/upgrade.yml share/doc/cnfconv/examples/library/braxel_upgrade.py; do
  grep -qx "$top_folder/$path" <<<"$listing" || fail "$top_folder/$path missing from the .tar.gz"
done
! grep -qv "^$top_folder/" <<<"$listing" || fail "the .tar.gz has entries outside $top_folder/"
! grep -q "/lintian/" <<<"$listing" || fail "the .tar.gz holds lintian's overrides, which only the .deb needs"

echo "--- the licence"
# LICENSE is the MIT licence; the package's copyright file says so in
# Debian's machine-readable format (which calls it Expat), with its text.
grep -qx 'MIT License' LICENSE || fail "LICENSE is not the MIT licence"
grep -qx 'Copyright 2026 the cnfconv authors' LICENSE || fail "LICENSE lacks the copyright line"
root=$scratch/root
dpkg -x "$deb" "$root"
copyright=$root/usr/share/doc/cnfconv/copyright
cmp -s "$copyright" docs/copyright || fail "the .deb's copyright file is not docs/copyright"
head -1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "docs/copyright is not in the machine-readable format"
grep -qx 'License: Expat' "$copyright" || fail "docs/copyright does not name the MIT (Expat) licence"
# The licence paragraph's text, undone from the format's indentation, is
# the text of LICENSE below its title and copyright line.
awk '/^License: Expat$/ { start = NR } { line[NR] = $0 }
     END { for (i = start + 1; i <= NR; i++) print line[i] }' "$copyright" |
  sed 's/^ //; s/^\.$//' | tr -s ' \n' ' ' >"$scratch/licence.deb"
tail -n +5 LICENSE | tr -s ' \n' ' ' >"$scratch/licence.top"
cmp -s "$scratch/licence.deb" "$scratch/licence.top" || fail "the licence text of docs/copyright differs from LICENSE"
echo "LICENSE: MIT; docs/copyright: machine-readable, License: Expat, the same text"

echo "--- lintian"
# The .deb's overrides are its own, in /usr/share/lintian/overrides/cnfconv:
# lintian shows each with its comment.  Any tag left over fails the step,
# down to the informational ones, among them the hardening tags and an
# override that no longer matches anything (unused-override).
verdict=$(lintian --display-info --show-overrides "$deb" 2>&1 |
          grep -v '^running with root privileges' || true)
printf '%s\n' "$verdict"
! grep -q '^[EWIPX]:' <<<"$verdict" || fail "lintian has tags that are not overridden"
for word in Ouput avaliable; do
  grep -q "^O: cnfconv: spelling-error-in-binary $word " <<<"$verdict" ||
    fail "lintian does not show the override of the spelling $word"
done

echo "--- reproducible"
# The same sources, copied to another folder and built there, give the same
# bytes in both packages.
copy=$scratch/source
mkdir "$copy"
git ls-files -z --cached --others --exclude-standard | xargs -0 tar -cf - | tar -xf - -C "$copy"
package_build "$copy" "$scratch/build"
for package in "$deb" "$tgz"; do
  again=$scratch/build/$(basename "$package")
  if ! cmp -s "$package" "$again"; then
    command -v diffoscope >/dev/null && diffoscope "$package" "$again" || true
    fail "$(basename "$package") differs between two builds"
  fi
  echo "$(basename "$package"): two builds, the same bytes ($(sha256sum <"$package" | cut -c1-16)...)"
done

echo "--- the source tarball"
# As the README makes it: the commit's files, in one folder named after the
# version, from which the programs build.
source_tgz=$scratch/cnfconv-$version.tar.gz
git archive --format=tar.gz --prefix="cnfconv-$version/" -o "$source_tgz" HEAD
tar -tzf "$source_tgz" | grep -v '/$' | sed "s|^cnfconv-$version/||" | sort >"$scratch/source.list"
git ls-tree -r --name-only HEAD | sort | cmp -s - "$scratch/source.list" ||
  fail "the source tarball does not hold exactly the commit's files"
tar -xzf "$source_tgz" -C "$scratch"
cmake -S "$scratch/cnfconv-$version" -B "$scratch/source-build" -DCMAKE_BUILD_TYPE=Release \
  -DBUILD_TESTING=OFF >/dev/null
cmake --build "$scratch/source-build" -j"$(nproc)" --target cnfconv cnfcheck >/dev/null
echo "$(basename "$source_tgz"): cnfconv-$version/ with the commit's $(wc -l <"$scratch/source.list") files; cnfconv and cnfcheck build from it"

echo "--- the installed program"
file "$root/usr/bin/cnfconv"
# Hardening as Debian builds it.  Control-flow protection is not among
# Debian 12's build flags, and the marker for it would need every object
# linked in, the static C++ runtime's too, to carry it.
for program in cnfconv cnfcheck cnfupgrade; do
  hardening-check --nocfprotection "$root/usr/bin/$program" || fail "hardening-check finds $program unhardened"
done
cmp -s "$root/usr/share/cnfconv/cnfconv.html" "$top/build-web/cnfconv.html" ||
  fail "the .deb's cnfconv.html is not the page the web preset built"
echo "the .deb holds the web page, $(stat -c %s "$root/usr/share/cnfconv/cnfconv.html") bytes"
strings "$root/usr/bin/cnfconv" | grep -x "cnfconv $version" >/dev/null ||
  fail "the installed program does not hold the text 'cnfconv $version'"
echo "strings finds 'cnfconv $version' in the installed program"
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
# The installed cnfcheck on copies of the samples: each converts with the
# key its BRAXEL.CNF calls for, and it says so without touching them.
checked=$scratch/checked
mkdir -p "$checked/2.3" "$checked/3.1"
cp "$top"/samples/2.3/BRAXEL.* "$checked/2.3/"
cp "$top"/samples/3.1/BRAXEL.* "$checked/3.1/"
(cd "$checked" && find . -printf '%p %s %T@\n' | sort) >"$scratch/checked.before"
report=$(cd "$checked" && "$root/usr/bin/cnfcheck" 2.3 3.1) || fail "cnfcheck: the samples do not convert: $report"
(cd "$checked" && find . -printf '%p %s %T@\n' | sort) >"$scratch/checked.after"
cmp -s "$scratch/checked.before" "$scratch/checked.after" || fail "cnfcheck changed the folders it looked at"
grep -qx '2.3: converts with key 1' <<<"$report" || fail "cnfcheck: $report"
grep -qx '3.1: converts with key 2' <<<"$report" || fail "cnfcheck: $report"
"$root/usr/bin/cnfcheck" --version | head -1 | grep -qx "cnfcheck (cnfconv) $version" ||
  fail "cnfcheck --version does not give $version"
echo "cnfcheck: samples 2.3 and 3.1 convert with keys 1 and 2, the folders unchanged"
# The installed cnfupgrade on the same copies: both upgraded, the old
# records kept; a second run changes nothing.
upgraded=$(cd "$checked" && "$root/usr/bin/cnfupgrade" -- 2.3 3.1) || fail "cnfupgrade: $upgraded"
for sample in 2.3 3.1; do
  cmp -s "$checked/$sample/BRAXEL.CNF" "$top/samples/$sample/expected-NEW.CNF" ||
    fail "cnfupgrade: $sample/BRAXEL.CNF is not the expected record"
  cmp -s "$checked/$sample/BRAXEL.OLD" "$top/samples/$sample/BRAXEL.CNF" ||
    fail "cnfupgrade: $sample/BRAXEL.OLD is not the old record"
done
again=$(cd "$checked" && "$root/usr/bin/cnfupgrade" -- 2.3 3.1) || fail "cnfupgrade again: $again"
grep -qx '2 folders: 0 upgraded, 2 already, 0 skipped, 0 failed' <<<"$again" || fail "cnfupgrade again: $again"
"$root/usr/bin/cnfupgrade" --version | head -1 | grep -qx "cnfupgrade (cnfconv) $version" ||
  fail "cnfupgrade --version does not give $version"
echo "cnfupgrade: samples 2.3 and 3.1 upgraded in place, the old records kept; a second run changes nothing"

echo "--- the installed fleet examples"
# The Ansible playbook, its module, the example inventory and their README,
# as docs/fleet has them; the playbook, run from there, finds its module.
examples=$root/usr/share/doc/cnfconv/examples
for file in README.md upgrade.yml inventory.yml library/braxel_upgrade.py; do
  cmp -s "$examples/$file" "docs/fleet/$file" || fail "examples/$file in the .deb is not docs/fleet/$file"
done
ansible_env=(env ANSIBLE_HOME="$scratch/ansible" ANSIBLE_LOCAL_TEMP="$scratch/ansible/tmp" ANSIBLE_NOCOLOR=1)
(cd "$examples" && "${ansible_env[@]}" ansible-playbook -i inventory.yml --syntax-check upgrade.yml \
  </dev/null >/dev/null) || fail "the installed upgrade.yml does not pass ansible-playbook --syntax-check"
module_doc=$("${ansible_env[@]}" ansible-doc -M "$examples/library" braxel_upgrade </dev/null) ||
  fail "ansible-doc cannot read the installed module"
grep -q '^- accept_reasons$' <<<"$module_doc" || fail "ansible-doc does not show the installed module's options"
echo "examples/: the playbook, its module and inventory as docs/fleet has them; the playbook's syntax holds"

echo "--- the installed man pages"
for page in "$root"/usr/share/man/man1/cnfconv.1.gz "$root"/usr/share/man/man1/cnfcheck.1.gz \
            "$root"/usr/share/man/man1/cnfupgrade.1.gz; do
  warnings=$(zcat "$page" | groff -ww -z -man 2>&1)
  [ -z "$warnings" ] || fail "groff warns about $(basename "$page"): $warnings"
  lint=$(mandoc -T lint -W style "$page" 2>&1 || true)
  [ -z "$lint" ] || fail "mandoc -T lint finds in $(basename "$page"): $lint"
  echo "$(basename "$page"): mandoc -T lint -W style: nothing to report"
done
check_page=$(MANWIDTH=80 man -l "$root/usr/share/man/man1/cnfcheck.1.gz" 2>"$scratch/man.err")
[ ! -s "$scratch/man.err" ] || { cat "$scratch/man.err"; fail "man -l complains about cnfcheck.1"; }
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "JSON OUTPUT" "EXIT STATUS" EXAMPLES "SEE ALSO"; do
  grep -q "^$section" <<<"$check_page" || fail "cnfcheck(1) has no $section section"
done
page=$root/usr/share/man/man1/cnfconv.1.gz
rendered=$(MANWIDTH=80 man -l "$page" 2>"$scratch/man.err")
[ ! -s "$scratch/man.err" ] || { cat "$scratch/man.err"; fail "man -l complains"; }
for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" TROUBLESHOOTING FILES EXAMPLES "SEE ALSO"; do
  grep -q "^$section" <<<"$rendered" || fail "the man page has no $section section"
done
grep -q 'Runtime error' <<<"$rendered" || fail "the man page does not show the report"
echo "man -l renders $(wc -l <<<"$rendered") lines, groff gives no warning"
echo "packages: good"
