# Runs cnfconv.exe for one end-to-end case (see CMakeLists.txt) and checks
# its exit status, standard output, NEW.CNF, the old files and the screen.
#
# -DPROGRAM=cnfconv.exe -DEMULATOR=wine (or empty) -DSAMPLES=folder
# -DWORK=folder -DCASE=file of the case's settings
include(${CASE})
include(${CMAKE_CURRENT_LIST_DIR}/case_folder.cmake)

# Text is compared as hexadecimal bytes: CMake reads a file as text without
# its CRs, and the line ends are part of what is checked.
function(hex_of text out)
  string(HEX "${text}" hex)
  set(${out} "${hex}" PARENT_SCOPE)
endfunction()

# The bytes in `hex` as text to read, with CR and LF shown as <CR> and <LF>.
function(printable hex out)
  set(text "")
  string(LENGTH "${hex}" length)
  set(at 0)
  while(at LESS length)
    string(SUBSTRING "${hex}" ${at} 2 byte)
    if(byte STREQUAL "0d")
      string(APPEND text "<CR>")
    elseif(byte STREQUAL "0a")
      string(APPEND text "<LF>")
    else()
      math(EXPR code "0x${byte}")
      string(ASCII ${code} char)
      string(APPEND text "${char}")
    endif()
    math(EXPR at "${at} + 2")
  endwhile()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# A folder of its own, laid anew.
copy_case_files(${WORK})
add_case_names(${WORK})

# The program runs under a shell that holds the FIFO open, as a writer
# that has sent everything and stays.
set(runner "")
if(FIFO_TABLE)
  execute_process(COMMAND mkfifo ${WORK}/BRAXEL.XLT COMMAND_ERROR_IS_FATAL ANY)
  # Lines, not semicolons: a semicolon would split the list.
  set(runner sh -c "exec 3<>BRAXEL.XLT\ncat \"$0\" >&3\nprintf '\\032' >&3\nexec \"$@\""
      ${SAMPLES}/${FIFO_TABLE})
endif()

string(ASCII 3 ctrl_c)
string(ASCII 13 cr)
string(ASCII 27 esc)
string(REPLACE "<ctrl-c>" "${ctrl_c}" keys "${KEYS}")
string(REPLACE "<cr>" "${cr}" keys "${keys}")
string(REPLACE "<esc>" "${esc}" keys "${keys}")
file(WRITE ${WORK}.keys "${keys}")

# Through files, which keep every byte: the output variables of
# execute_process would turn CR LF into LF.
execute_process(
  COMMAND ${runner} ${EMULATOR} ${PROGRAM}
  WORKING_DIRECTORY ${WORK}
  INPUT_FILE ${WORK}.keys
  OUTPUT_FILE ${WORK}.stdout
  ERROR_FILE ${WORK}.screen
  RESULT_VARIABLE status
  TIMEOUT 60)
file(READ ${WORK}.stdout stdout HEX)
file(READ ${WORK}.screen screen HEX)

set(failures "")

if(NOT status STREQUAL STATUS)
  string(APPEND failures "  exit status ${status}, wanted ${STATUS}\n")
endif()

string(REPLACE "\n" "\r\n" report "${REPORT}")
hex_of("${report}" report)
if(NOT stdout STREQUAL report)
  printable("${stdout}" got)
  printable("${report}" wanted)
  string(APPEND failures "  standard output [${got}], wanted [${wanted}]\n")
endif()

# The screen may follow lines of Wine's own; only its end is compared.
string(REPLACE "\n" "\r\n" screen_end "${SCREEN_END}")
hex_of("${screen_end}" screen_end)
string(LENGTH "${screen}" screen_length)
string(LENGTH "${screen_end}" end_length)
set(tail "${screen}")
if(screen_length GREATER end_length)
  math(EXPR from "${screen_length} - ${end_length}")
  string(SUBSTRING "${screen}" ${from} -1 tail)
endif()
if(NOT tail STREQUAL screen_end)
  printable("${screen}" screen_shown)
  printable("${screen_end}" wanted)
  string(APPEND failures "  screen [${screen_shown}]\n  does not end in [${wanted}]\n")
endif()
if(SCREEN_HAS)
  string(REPLACE "\n" "\r\n" screen_has "${SCREEN_HAS}")
  hex_of("${screen_has}" screen_has)
  # A space before every byte, so that a match starts on a byte.
  string(REGEX REPLACE "(..)" " \\1" spaced_screen "${screen}")
  string(REGEX REPLACE "(..)" " \\1" spaced_has "${screen_has}")
  string(FIND "${spaced_screen}" "${spaced_has}" at)
  if(at EQUAL -1)
    printable("${screen}" screen_shown)
    printable("${screen_has}" wanted)
    string(APPEND failures "  screen [${screen_shown}]\n  does not hold [${wanted}]\n")
  endif()
endif()

set(new_cnf ${WORK}/NEW.CNF)
if(NEW_CNF STREQUAL "absent")
  if(EXISTS ${new_cnf})
    string(APPEND failures "  NEW.CNF exists\n")
  endif()
elseif(NEW_CNF STREQUAL "folder")
  if(NOT IS_DIRECTORY ${new_cnf})
    string(APPEND failures "  the folder NEW.CNF is gone\n")
  endif()
elseif(NEW_CNF STREQUAL "untouched")
  # What NEW.CNF leads to is one of the old files, compared below.
elseif(NEW_CNF STREQUAL "empty")
  if(NOT EXISTS ${new_cnf} OR IS_DIRECTORY ${new_cnf})
    string(APPEND failures "  NEW.CNF is missing\n")
  else()
    file(SIZE ${new_cnf} size)
    if(NOT size EQUAL 0)
      string(APPEND failures "  NEW.CNF holds ${size} bytes, wanted none\n")
    endif()
  endif()
else()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${new_cnf} ${SAMPLES}/${NEW_CNF}
                  RESULT_VARIABLE differs)
  if(NOT differs EQUAL 0)
    string(APPEND failures "  NEW.CNF differs from ${NEW_CNF}\n")
  endif()
endif()

# The old files are only ever read.
foreach(sample IN LISTS FILES)
  get_filename_component(name ${sample} NAME)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/${name} ${SAMPLES}/${sample}
                  RESULT_VARIABLE changed)
  if(NOT changed EQUAL 0)
    string(APPEND failures "  ${name} was changed\n")
  endif()
endforeach()

foreach(name IN LISTS ABSENT)
  if(EXISTS ${WORK}/${name})
    string(APPEND failures "  ${name} is there\n")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "cnfconv.exe with keys [${KEYS}]:\n${failures}")
endif()
