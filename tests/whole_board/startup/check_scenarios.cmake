# Runs every example scenario briefly: each must be accepted (exit status 0 or 1, never 2).
file(GLOB files ${DIR}/*.yaml)
foreach(f IN LISTS files)
  execute_process(COMMAND ${BOARDTEST} --scenario ${f} --until 0.05 --quiet
                  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 AND NOT rc EQUAL 1)
    message(FATAL_ERROR "${f}: exit status ${rc}: ${err}")
  endif()
endforeach()
