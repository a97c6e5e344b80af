#!/usr/bin/env bash
# Builds cnfconv and runs it on a copy of a bundled sample in a scratch
# folder, so nothing of yours is touched; the folder is removed at the end.
# Pick the menu answer yourself.
#   tools/try-sample.sh        release 2.3 sample (answer 1)
#   tools/try-sample.sh 3.1    release 3.1 sample (answer 2)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
sample=${1:-2.3}
if [ ! -d "$top/samples/$sample" ]; then
  samples=$(cd "$top/samples" && for d in */; do printf ' %s' "${d%/}"; done)
  echo "no sample '$sample' (there are:$samples)" >&2
  exit 2
fi

cd "$top"
echo "building... (cmake --preset default, into build/)"
cmake --preset default >/dev/null
cmake --build --preset default >/dev/null

scratch=$(mktemp -d "${TMPDIR:-/tmp}/cnfconv-sample.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cp "$top/samples/$sample"/BRAXEL.* "$scratch/"
cd "$scratch"
echo "running it on a copy of samples/$sample in $scratch:"
echo
status=0
"$top/build/cnfconv" || status=$?
echo
echo "exit status $status; files in $scratch:"
ls -l "$scratch"
if [ -f NEW.CNF ] && cmp -s NEW.CNF "$top/samples/$sample/expected-NEW.CNF"; then
  echo "NEW.CNF is byte for byte the expected record."
fi
echo "(the scratch folder is removed now)"
exit "$status"
