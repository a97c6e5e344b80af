#!/usr/bin/env bash
# The Ansible playbook of docs/fleet, with Debian's ansible-core, against
# localhost (connection local), on a mixed set of folders, twice: the
# first run changes the folders it upgrades and fails those it cannot,
# the second changes nothing.
set -euo pipefail
cd "$(dirname "$0")/../.."

.ci/need-packages ansible-core python3 cmake ninja-build g++

build=build
[ -f "$build/CMakeCache.txt" ] || cmake --preset test >/dev/null
cmake --build "$build" --target cnfupgrade >/dev/null
python3 tests/fleet/playbook_test.py "$PWD/docs/fleet/upgrade.yml" "$PWD/$build/cnfupgrade" "$PWD/samples"
