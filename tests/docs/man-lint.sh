#!/bin/sh
# man-lint.sh PAGE: the page renders with every groff warning on, and none.
set -eu
warnings=$(groff -ww -z -man "$1" 2>&1)
if [ -n "$warnings" ]; then
  printf '%s\n' "$warnings"
  exit 1
fi
echo "$1: no warnings"
