#!/usr/bin/env bash
# The web page: cnfconv.html built with Debian's Emscripten (the web
# preset), then tested in headless Chromium through Selenium, with nothing
# skipped.  The screenshots of the cases' end states stay in
# build-web/web-artifacts/.
set -euo pipefail
cd "$(dirname "$0")/../.."

.ci/need-packages cmake ninja-build emscripten esbuild node-jszip chromium chromium-driver \
  python3-selenium

# The machine's Node.js may not be Debian's, and then it does not find the
# JavaScript packages that Debian's Emscripten uses (acorn).
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
export CNFCONV_WEB_STRICT=1
cmake --workflow --preset web

page=build-web/cnfconv.html
echo "web: $page, $(stat -c %s "$page") bytes; screenshots in build-web/web-artifacts/"
/usr/bin/python3 tests/web/page_test.py --page "$page" --time 5
