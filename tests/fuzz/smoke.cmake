# Runs a fuzz target for SECONDS on the committed inputs (CORPORA, a list of folders); inputs it
# finds go to WORK, never into the source tree. Fails when the fuzzer reports a fault.
# Also takes FUZZER (the executable), MAXLEN (the largest input) and DICT (a token dictionary).
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/new)
execute_process(COMMAND ${FUZZER} -max_total_time=${SECONDS} -timeout=10 -max_len=${MAXLEN} -rss_limit_mb=2048
                        -dict=${DICT} -print_final_stats=1 -artifact_prefix=${WORK}/ ${WORK}/new ${CORPORA}
                WORKING_DIRECTORY ${WORK}
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${FUZZER} found a fault (exit ${result}); the input is in ${WORK}")
endif()
