# Runs a fuzz target's corpus driver with a private TMPDIR and fails when the
# run leaves anything behind there.
#   cmake -DDRIVER=<program> -DCORPUS=<folder> -DSCRATCH=<folder> -P RunFuzzCorpus.cmake
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "TMPDIR=${SCRATCH}" "${DRIVER}" "${CORPUS}"
                RESULT_VARIABLE rc)
file(GLOB left "${SCRATCH}/*")
file(REMOVE_RECURSE "${SCRATCH}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${DRIVER} failed: ${rc}")
endif()
if(left)
  message(FATAL_ERROR "${DRIVER} left scratch files behind: ${left}")
endif()
