#!/bin/sh
# mandoc-lint.sh PAGE: mandoc's lint finds nothing in the page, not even a
# matter of style.
set -eu
messages=$(mandoc -T lint -W style "$1" 2>&1 || true)
if [ -n "$messages" ]; then
  printf '%s\n' "$messages"
  exit 1
fi
echo "$1: mandoc -T lint finds nothing"
