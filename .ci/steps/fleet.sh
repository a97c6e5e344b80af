#!/usr/bin/env bash
# The Ansible playbook of docs/fleet as administrators run it, with
# Debian's ansible-core: ansible-lint over the playbook and the example
# inventory; then the .deb, built as a package is, and
# tests/fleet/playbook_test.py, as root: two inventory hosts reached over
# real SSH (an sshd of the test's own on free ports of 127.0.0.1, a user
# made for it with sudo), on which the play installs that package and
# upgrades the folders the inventory names; every example of
# docs/fleet/README.md, a second run and --check --diff that change
# nothing, undo, folders locked past the time limit and one skipped once
# waited for.
set -euo pipefail
cd "$(dirname "$0")/../.."

.ci/need-packages ansible-core ansible-lint openssh-server openssh-client sudo python3 \
  python3-apt cmake ninja-build g++ dpkg-dev file gzip

echo "--- ansible-lint"
ansible-lint --offline -p docs/fleet/upgrade.yml docs/fleet/inventory.yml </dev/null

echo "--- the package"
build=build-fleet
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" >/dev/null
rm -f "$build"/cnfconv_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$PWD/$build"/cnfconv_*.deb)
echo "$(basename "$deb")"

echo "--- the playbook over SSH"
python3 tests/fleet/playbook_test.py "$PWD/docs/fleet" "$deb" "$PWD/samples"
