#!/bin/sh
# Runs a command in a pseudo-terminal of its own, then shows what it wrote
# to standard output and standard error, and exits with its status.  Wine
# gives a Windows program a console only when it runs in a terminal; the
# program's own output goes to a file, away from the console's rendering.
#
# The terminal's keyboard is a FIFO that stays open and silent: at the end
# of its input script(1) would type an end-of-file character, which the
# console would take for a key.
set -eu
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkfifo "$dir/keys"
exec 3<>"$dir/keys"
command=""
for arg in "$@"; do
  quoted=$(printf '%s' "$arg" | sed "s/'/'\\\\''/g")
  command="$command '$quoted'"
done
status=0
script --quiet --return --command "$command >'$dir/log' 2>&1" /dev/null <&3 >/dev/null ||
  status=$?
exec 3>&-
cat "$dir/log"
exit "$status"
