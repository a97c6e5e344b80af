# Runs the generator into a fresh folder and compares every file it writes
# with the committed one.
file(REMOVE_RECURSE "${FRESH}")
# EMULATOR runs a cross-compiled generator (Wine for Windows); empty in a
# native build.
execute_process(COMMAND ${EMULATOR} "${GENERATOR}" "${FRESH}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "make_samples failed: ${status}")
endif()
file(GLOB_RECURSE written RELATIVE "${FRESH}" "${FRESH}/*")
if(NOT written)
  message(FATAL_ERROR "make_samples wrote nothing")
endif()
foreach(name IN LISTS written)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files
    "${FRESH}/${name}" "${COMMITTED}/${name}" RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "samples/${name} differs from what make_samples writes; "
                        "run: make_samples samples")
  endif()
endforeach()
