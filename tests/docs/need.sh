#!/bin/sh
# need.sh TOOL COMMAND...: runs COMMAND when TOOL is installed.  Without it
# the test is skipped (exit 77), unless CNFCONV_DOCS_STRICT is set, as in CI
# after it has installed the tool: then a missing tool fails the test.
tool=$1
shift
if ! command -v "$tool" >/dev/null 2>&1; then
  if [ -n "${CNFCONV_DOCS_STRICT:-}" ]; then
    echo "$tool is not installed" >&2
    exit 1
  fi
  echo "skipped: $tool is not installed"
  exit 77
fi
exec "$@"
