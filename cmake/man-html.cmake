# Renders a manual page as one HTML file (its style inside it), for the
# Windows zip, where no man is at hand:
#   cmake -DMANDOC=mandoc -DPAGE=cnfconv.1 -DOUT=cnfconv.1.html -P man-html.cmake
execute_process(COMMAND ${MANDOC} -T html -W warning ${PAGE}
                OUTPUT_FILE ${OUT}.new
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE ${OUT}.new)
  message(FATAL_ERROR "mandoc could not render ${PAGE} cleanly (status ${result})")
endif()
file(RENAME ${OUT}.new ${OUT})
