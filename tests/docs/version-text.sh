#!/bin/sh
# version-text.sh PROGRAM VERSION: the program holds the plain text
# "cnfconv VERSION", as the README tells a user to find it with strings(1).
set -eu
found=$(strings "$1" | grep '^cnfconv [0-9]' || true)
if [ "$found" != "cnfconv $2" ]; then
  echo "$1: strings finds '$found', want 'cnfconv $2'"
  exit 1
fi
echo "$1: $found"
