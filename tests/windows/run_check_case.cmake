# Runs cnfcheck.exe --json on one folder state (see the cnfcheck block of
# CMakeLists.txt), checks that it left the folder as it was, and then, for
# each key, runs cnfconv.exe in a folder laid out the same way and checks
# that it ends with the status, report and last screen line that cnfcheck
# told, and leaves NEW.CNF as told.
#
# -DCHECK=cnfcheck.exe -DPROGRAM=cnfconv.exe -DEMULATOR=wine -DSAMPLES=folder
# -DWORK=folder -DCASE=file of the case's settings
cmake_policy(VERSION 3.25)
include(${CASE})
include(${CMAKE_CURRENT_LIST_DIR}/case_folder.cmake)

string(ASCII 13 cr)
string(ASCII 10 lf)

# lay_out(FOLDER): the folder as the case has it.
function(lay_out folder)
  copy_case_files(${folder})
  if(NOT CNF_SIZE STREQUAL "")
    execute_process(COMMAND truncate -s ${CNF_SIZE} ${folder}/BRAXEL.CNF COMMAND_ERROR_IS_FATAL ANY)
  endif()
  if(NOT TABLE_LINES STREQUAL "")
    # TABLE_LINES numbers, entry k being k; TABLE_END the line end (crlf,
    # lf or cr); TABLE_BAD "line:text" puts that text on that line.
    set(ending "${cr}${lf}")
    if(TABLE_END STREQUAL "lf")
      set(ending "${lf}")
    elseif(TABLE_END STREQUAL "cr")
      set(ending "${cr}")
    endif()
    set(bad_line 0)
    if(TABLE_BAD)
      string(REPLACE ":" ";" bad "${TABLE_BAD}")
      list(GET bad 0 bad_line)
      list(GET bad 1 bad_text)
    endif()
    set(text "")
    math(EXPR last "${TABLE_LINES} - 1")
    foreach(k RANGE ${last})
      math(EXPR line "${k} + 1")
      if(line EQUAL bad_line)
        string(APPEND text "${bad_text}${ending}")
      else()
        string(APPEND text "${k}${ending}")
      endif()
    endforeach()
    file(WRITE ${folder}/BRAXEL.XLT "${text}")
  endif()
  add_case_names(${folder})
  if(FIFO_TABLE)
    file(REMOVE ${folder}/BRAXEL.XLT)
    execute_process(COMMAND mkfifo ${folder}/BRAXEL.XLT COMMAND_ERROR_IS_FATAL ANY)
  endif()
endfunction()

# What the folder holds: each name's kind, size, link target, modification
# and change times, and the bytes of its files.
function(folder_state folder out)
  execute_process(COMMAND find . -printf "%p %y %s %l %T@ %C@\\n"
                  WORKING_DIRECTORY ${folder} OUTPUT_VARIABLE listing COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND find . -type f -exec md5sum {} +
                  WORKING_DIRECTORY ${folder} OUTPUT_VARIABLE sums COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "\n" ";" listing "${listing}")
  string(REPLACE "\n" ";" sums "${sums}")
  list(SORT listing)
  list(SORT sums)
  set(${out} "${listing};${sums}" PARENT_SCOPE)
endfunction()

set(failures "")
set(checked ${WORK}/checked)
lay_out(${checked})
folder_state(${checked} before)
execute_process(
  COMMAND ${EMULATOR} ${CHECK} --json checked
  WORKING_DIRECTORY ${WORK}
  OUTPUT_FILE ${WORK}/check.stdout
  ERROR_VARIABLE check_err
  RESULT_VARIABLE check_status
  TIMEOUT 60)
folder_state(${checked} after)
if(NOT before STREQUAL after)
  string(APPEND failures "  cnfcheck.exe changed the folder:\n  ${before}\n  ${after}\n")
endif()
if(NOT check_status MATCHES "^[01]$")
  string(APPEND failures "  cnfcheck.exe ended with ${check_status}: ${check_err}\n")
endif()
file(READ ${WORK}/check.stdout json)
string(REPLACE "${cr}" "" json "${json}")
string(STRIP "${json}" json)
string(JSON converts ERROR_VARIABLE json_error GET "${json}" converts)
if(json_error)
  message(FATAL_ERROR "cnfcheck.exe --json gave no JSON object (${json_error}):\n${json}")
endif()
set(converts_status 1)
if(converts STREQUAL "ON")
  set(converts_status 0)
endif()
if(NOT check_status STREQUAL converts_status)
  string(APPEND failures "  \"converts\" is ${converts} but the status is ${check_status}\n")
endif()

foreach(key 1 2)
  string(JSON end GET "${json}" keys ${key} end)
  if(end STREQUAL "depends")
    if(NOT key IN_LIST DEPENDS)
      string(APPEND failures "  key ${key}: cnfcheck.exe says it depends:\n  ${json}\n")
    endif()
    continue()
  endif()
  if(key IN_LIST DEPENDS)
    string(APPEND failures "  key ${key}: cnfcheck.exe says ${end}, not depends\n")
    continue()
  endif()
  string(JSON told_status GET "${json}" keys ${key} status)
  string(JSON told_report GET "${json}" keys ${key} report)
  string(JSON told_last GET "${json}" keys ${key} last_line)
  string(JSON told_new GET "${json}" keys ${key} new_cnf)
  if(told_report STREQUAL "null")
    set(told_report "")
  endif()

  set(run ${WORK}/run-${key})
  lay_out(${run})
  file(WRITE ${WORK}/key-${key} "${key}")
  execute_process(
    COMMAND ${EMULATOR} ${PROGRAM}
    WORKING_DIRECTORY ${run}
    INPUT_FILE ${WORK}/key-${key}
    OUTPUT_FILE ${WORK}/run-${key}.stdout
    ERROR_FILE ${WORK}/run-${key}.screen
    RESULT_VARIABLE status
    TIMEOUT 60)
  if(NOT status STREQUAL told_status)
    string(APPEND failures "  key ${key}: cnfconv.exe ended with ${status}, cnfcheck.exe told ${told_status}\n")
  endif()
  # CMake's text reads drop the CRs: the report and the screen come in
  # lines without them.
  file(READ ${WORK}/run-${key}.stdout report)
  string(REPLACE "${cr}" "" report "${report}")
  string(STRIP "${report}" report)
  if(NOT report STREQUAL told_report)
    string(APPEND failures "  key ${key}: report [${report}], cnfcheck.exe told [${told_report}]\n")
  endif()
  file(READ ${WORK}/run-${key}.screen screen)
  string(REPLACE "${cr}${lf}" "${lf}" screen "${screen}")
  string(REGEX REPLACE "\n$" "" screen "${screen}")
  string(REGEX MATCH "[^\n]*$" last "${screen}")
  if(NOT last STREQUAL told_last)
    string(APPEND failures "  key ${key}: last screen line [${last}], cnfcheck.exe told [${told_last}]\n")
  endif()
  set(new_cnf ${run}/NEW.CNF)
  if(told_new STREQUAL "complete" OR told_new STREQUAL "empty" OR told_new STREQUAL "partial")
    if(NOT EXISTS ${new_cnf} OR IS_DIRECTORY ${new_cnf})
      string(APPEND failures "  key ${key}: NEW.CNF is not there, cnfcheck.exe told ${told_new}\n")
    else()
      file(SIZE ${new_cnf} size)
      if((told_new STREQUAL "complete" AND NOT size EQUAL 3072) OR
         (told_new STREQUAL "empty" AND NOT size EQUAL 0))
        string(APPEND failures "  key ${key}: NEW.CNF holds ${size} bytes, cnfcheck.exe told ${told_new}\n")
      endif()
    endif()
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "cnfcheck.exe on ${WORK}:\n${failures}")
endif()
