# Runs the fuzz target for SECONDS on the committed corpus and regression fixtures; inputs it
# finds go to WORK, never into the source tree. Fails when the fuzzer reports a fault.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/new)
execute_process(COMMAND ${FUZZER} -max_total_time=${SECONDS} -timeout=10 -max_len=49152 -rss_limit_mb=2048
                        -print_final_stats=1 -artifact_prefix=${WORK}/
                        ${WORK}/new ${SOURCE}/corpus ${SOURCE}/regressions
                WORKING_DIRECTORY ${WORK}
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "fuzz_store found a fault (exit ${result}); the input is in ${WORK}")
endif()
