# Puts the bundled JSZip into the page's shell, as a script of its own
# before the page's: cmake -DSHELL=... -DSCRIPT=... -DOUT=... -P page_shell.cmake
# (Emscripten's optimiser does not read every syntax of a bundled library,
# so it does not go through the optimiser with page.js.)
file(READ "${SHELL}" shell)
file(READ "${SCRIPT}" script)
set(marker "<!-- JSZip goes here -->")
string(FIND "${shell}" "${marker}" at)
if(at LESS 0)
  message(FATAL_ERROR "${SHELL} has no line ${marker}")
endif()
string(REPLACE "${marker}" "<script>\n${script}</script>" shell "${shell}")
file(WRITE "${OUT}" "${shell}")
