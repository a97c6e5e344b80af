# Run by ctest when it reads the tests of a Windows cross build, before
# GoogleTest's discovery runs the first test program under Wine.
#
# On its first run in a prefix Wine makes that prefix, which takes longer
# than discovery waits for a program to list its tests.  So when the prefix
# that Wine will use ($WINEPREFIX, else ~/.wine) has not been made yet, it is
# made here with `wineboot -i`, once.  Wine's notes go to the log file, and
# the Wine server that wineboot starts inherits that file, not a pipe of
# ctest's.
#
# Expects CNFCONV_WINE (the emulator) and CNFCONV_WINE_LOG.
if(DEFINED ENV{WINEPREFIX} AND NOT "$ENV{WINEPREFIX}" STREQUAL "")
  set(cnfconv_wine_prefix "$ENV{WINEPREFIX}")
else()
  set(cnfconv_wine_prefix "$ENV{HOME}/.wine")
endif()

# wineboot writes .update-timestamp when it has set the prefix up; a prefix
# without it is new, or was left half made, and wineboot -i completes it.
if(NOT EXISTS "${cnfconv_wine_prefix}/.update-timestamp")
  message(STATUS "Making the Wine prefix ${cnfconv_wine_prefix} (once; notes in ${CNFCONV_WINE_LOG})")
  execute_process(
    COMMAND "${CNFCONV_WINE}" wineboot -i
    INPUT_FILE /dev/null
    OUTPUT_FILE "${CNFCONV_WINE_LOG}"
    ERROR_FILE "${CNFCONV_WINE_LOG}"
    TIMEOUT 300
    RESULT_VARIABLE cnfconv_wineboot_result)
  if(NOT cnfconv_wineboot_result EQUAL 0)
    message(WARNING "wineboot -i in ${cnfconv_wine_prefix} ended with '${cnfconv_wineboot_result}'; "
                    "see ${CNFCONV_WINE_LOG}")
  endif()
endif()
