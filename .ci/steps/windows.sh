#!/usr/bin/env bash
# The Windows build: cnfconv.exe cross-compiled with MinGW-w64, and every
# test run as a Windows program under Wine, in a Wine prefix of its own.
set -euo pipefail
cd "$(dirname "$0")/../.."

step() { printf '\n--- windows: %s\n' "$*"; }

step "packages"
# googletest: GoogleTest's sources, built with the cross compiler;
# nlohmann-json3-dev: the JSON header, which the cross build takes alone;
# mandoc: the man pages as HTML for the zip; emscripten, esbuild and
# node-jszip: the web page, which the zip holds too.
.ci/need-packages cmake ninja-build g++-mingw-w64-x86-64 wine wine64 googletest nlohmann-json3-dev \
  mandoc emscripten esbuild node-jszip

WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/cnfconv-wine.XXXXXX")
export WINEPREFIX
export WINEDEBUG=-all

stop_wine() {
  # Ends the server of this prefix only, then removes the prefix.
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap stop_wine EXIT

step "wine server"
# One server for the whole run, started before anything else uses the
# prefix.  Its standard streams go nowhere: a server started by a test
# would inherit the runner's output pipe and keep it open after the end.
wineserver -p </dev/null >/dev/null 2>&1

step "wine prefix"
# Making the prefix takes a few seconds and writes notes to the standard
# error of the first program run; that program is wineboot, not a test.
wineboot -i </dev/null
# A crash ends the program at once, with a failing status, instead of
# starting the debugger.
aedebug='HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug'
wine reg add "$aedebug" /v Debugger /t REG_SZ /d false /f </dev/null >/dev/null
wine reg add "$aedebug" /v Auto /t REG_SZ /d 1 /f </dev/null >/dev/null

step "build and test"
# A few Wine programs at a time: with one a core, now and then a program
# under Wine failed to start at all, without a word (the preset also runs
# a failing test once more).
export CTEST_PARALLEL_LEVEL=4
cmake --workflow --preset windows

step "first run in a new prefix"
# What a machine where Wine has never run sees: the test preset itself makes
# the prefix before the first Windows program lists its tests
# (cmake/wine-prefix.cmake).  One test is enough to show it.
fresh=$(mktemp -d "${TMPDIR:-/tmp}/cnfconv-wine-new.XXXXXX")
first_run=0
(cd build-windows && WINEPREFIX=$fresh/prefix ctest -R '^windows_end_to_end\.convert_3_1$' \
  --output-on-failure) || first_run=$?
WINEPREFIX=$fresh/prefix wineserver -k 2>/dev/null || true
WINEPREFIX=$fresh/prefix wineserver -w 2>/dev/null || true
[ -f "$fresh/prefix/.update-timestamp" ] || { echo "no prefix was made in $fresh/prefix" >&2; first_run=1; }
rm -rf "$fresh"
[ "$first_run" -eq 0 ] || exit "$first_run"

step "zip package"
# The .zip for Windows users: one folder named after the package, with
# bin/cnfconv.exe, bin/cnfcheck.exe and bin/cnfupgrade.exe, the README for
# Windows, the licence, the web page, the samples and the man pages as
# HTML, as the README for Windows says; the README names the zip's folder,
# the programs in it carry their version, cnfcheck.exe tells that the
# zip's samples convert, cnfconv.exe converts one, and cnfupgrade.exe
# upgrades it in place.  The zip takes the page from the web preset's
# build by default, so that is built first, and the zip made as it is.
(export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH} &&
 cmake --preset web >/dev/null && cmake --build --preset web >/dev/null)
rm -f build-windows/cnfconv-*-win64.zip
(cd build-windows && cpack -G ZIP >/dev/null)
zip_file=$(realpath build-windows/cnfconv-*-win64.zip)
version=$(basename "$zip_file" -win64.zip)
version=${version#cnfconv-}
unzipped=$(mktemp -d "${TMPDIR:-/tmp}/cnfconv-zip.XXXXXX")
trap 'stop_wine; rm -rf "$unzipped"' EXIT
(cd "$unzipped" && cmake -E tar xf "$zip_file")
ls -R "$unzipped"
zip_fail() { echo "zip: $*" >&2; exit 1; }
folder=$unzipped/cnfconv-$version-win64
[ "$(ls "$unzipped")" = "cnfconv-$version-win64" ] || zip_fail "the top folder is not cnfconv-$version-win64/"
samples=(samples/2.3/BRAXEL.CNF samples/2.3/BRAXEL.XLT samples/2.3/expected-NEW.CNF
         samples/3.1/BRAXEL.CNF samples/3.1/expected-NEW.CNF)
pages=(man/cnfconv.1.html man/cnfcheck.1.html man/cnfupgrade.1.html)
expected=(bin/cnfconv.exe bin/cnfcheck.exe bin/cnfupgrade.exe README.md LICENSE cnfconv.html
          "${samples[@]}" "${pages[@]}")
for path in "${expected[@]}"; do
  [ -f "$folder/$path" ] || zip_fail "$path missing"
done
[ "$(find "$folder" -type f | wc -l)" -eq "${#expected[@]}" ] ||
  zip_fail "files beyond the ${#expected[@]}: $(find "$folder" -type f)"
cmp -s "$folder/README.md" docs/windows.md || zip_fail "README.md is not the README for Windows"
grep -qF "cnfconv-$version-win64\bin\cnfconv.exe" "$folder/README.md" ||
  zip_fail "README.md does not start the program from cnfconv-$version-win64\bin"
# The README for Windows tells of each part of the zip.
for told in 'samples\2.3\' 'samples\3.1\' 'man\cnfconv.1.html' 'man\cnfcheck.1.html' \
            'man\cnfupgrade.1.html' 'cnfconv.html'; do
  grep -qF "\`$told\`" "$folder/README.md" || zip_fail "README.md does not tell of $told"
done
cmp -s "$folder/cnfconv.html" build-web/cnfconv.html || zip_fail "cnfconv.html is not the page the web preset built"
for path in "${samples[@]}"; do
  cmp -s "$folder/$path" "$path" || zip_fail "$path is not the sample of the source tree"
done
for path in "${pages[@]}"; do
  name=$(basename "$path" .1.html)
  page=$(cat "$folder/$path")
  # HTML, with the version and the date filled in, down to its last section.
  grep -q '^<!DOCTYPE html>' <<<"$page" || zip_fail "$path is no HTML page"
  grep -qF "<title>${name^^}(1)</title>" <<<"$page" || zip_fail "$path is not the page of $name"
  grep -qF "cnfconv $version" <<<"$page" || zip_fail "$path does not give the version $version"
  ! grep -q '@[A-Z_]*@' <<<"$page" || zip_fail "$path holds a placeholder: $(grep -o '@[A-Z_]*@' <<<"$page")"
  grep -qF 'id="SEE_ALSO"' <<<"$page" || zip_fail "$path ends before its SEE ALSO"
done
exe=$folder/bin/cnfconv.exe
strings "$exe" | grep -x "cnfconv $version" >/dev/null || zip_fail "no text 'cnfconv $version' in cnfconv.exe"
resource=$(x86_64-w64-mingw32-windres -i "$exe" -J coff -O rc)
grep -q "VALUE \"ProductVersion\", \"$version\"" <<<"$resource" ||
  zip_fail "the version resource of cnfconv.exe does not give $version: $resource"
check_exe=$folder/bin/cnfcheck.exe
resource=$(x86_64-w64-mingw32-windres -i "$check_exe" -J coff -O rc)
grep -q "VALUE \"ProductVersion\", \"$version\"" <<<"$resource" ||
  zip_fail "the version resource of cnfcheck.exe does not give $version: $resource"
# The zip's samples, named from the zip's folder: each file told by its
# folder and a backslash.
told=$(cd "$folder" && wine "$check_exe" 'samples\2.3' 'samples\3.1' 2>/dev/null | tr -d '\r') ||
  zip_fail "cnfcheck.exe: the samples do not convert: $told"
for wanted in 'samples\2.3\BRAXEL.XLT: 1411 bytes: 256 entries, from lines 1 to 259' \
              'samples\2.3: converts with key 1' 'samples\3.1: converts with key 2'; do
  grep -qxF "$wanted" <<<"$told" || zip_fail "cnfcheck.exe: no line '$wanted': $told"
done
work="$unzipped/work"
mkdir "$work"
cp "$folder/samples/3.1/BRAXEL.CNF" "$work/"
told=$(cd "$work" && wine "$check_exe" 2>/dev/null | tr -d '\r') || zip_fail "cnfcheck.exe: the sample does not convert: $told"
grep -qx 'converts with key 2' <<<"$told" || zip_fail "cnfcheck.exe: $told"
[ ! -e "$work/NEW.CNF" ] || zip_fail "cnfcheck.exe made NEW.CNF"
(cd "$work" && printf 2 | wine "$exe" >/dev/null 2>&1)
cmp "$work/NEW.CNF" "$folder/samples/3.1/expected-NEW.CNF"
upgrade_exe=$folder/bin/cnfupgrade.exe
resource=$(x86_64-w64-mingw32-windres -i "$upgrade_exe" -J coff -O rc)
grep -q "VALUE \"ProductVersion\", \"$version\"" <<<"$resource" ||
  zip_fail "the version resource of cnfupgrade.exe does not give $version: $resource"
mkdir "$work/site"
cp "$folder/samples/3.1/BRAXEL.CNF" "$work/site/"
(cd "$work" && wine "$upgrade_exe" 's*' >/dev/null 2>&1) || zip_fail "cnfupgrade.exe: the sample is not upgraded"
cmp "$work/site/BRAXEL.CNF" samples/3.1/expected-NEW.CNF
cmp "$work/site/BRAXEL.OLD" samples/3.1/BRAXEL.CNF
echo "zip: $(basename "$zip_file") holds cnfconv-$version-win64/ with bin/cnfconv.exe," \
     "bin/cnfcheck.exe, bin/cnfupgrade.exe, the README for Windows, LICENSE, cnfconv.html, the" \
     "samples 2.3 and 3.1 and the man pages as HTML; the programs are version $version, cnfcheck.exe" \
     "tells that the samples convert, cnfconv.exe converts one, and cnfupgrade.exe upgrades it in place"
