#!/usr/bin/env bash
# The converter and every test built with AddressSanitizer and
# UndefinedBehaviorSanitizer, in their own build tree.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --workflow --preset sanitize
