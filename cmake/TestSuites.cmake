# Run as a script after a test executable is linked (cmake -P): asks the executable for its gtest
# suites and writes one ctest test a suite into OUT. Each suite runs in a process of its own, as a
# developer runs it, and writes a gtest JSON report into REPORTS, from which scripts/test counts the
# test cases that ran.
# Variables: EXE, OUT, LABEL, CASE_COST (optional), TIMEOUT, WORKDIR, TMPDIR, REPORTS.
execute_process(
    COMMAND "${EXE}" --gtest_list_tests
    WORKING_DIRECTORY "${WORKDIR}"
    TIMEOUT 60
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE errors
    RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    file(REMOVE "${OUT}")
    message(FATAL_ERROR "${EXE} did not list its tests (${rc}):\n${listing}${errors}")
endif()

# A suite line starts in the first column and ends its name with a dot; a type or parameter comment
# may follow. Semicolons would split the lines as a list, and no suite name holds one.
string(REPLACE ";" "," listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
get_filename_component(exe_name "${EXE}" NAME)
set(suites "")
foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.( |$)")
        set(suite "${CMAKE_MATCH_1}")
        list(APPEND suites "${suite}")
        set(cases_${suite} 0)
    elseif(line MATCHES "^  [^ ]" AND suites)
        math(EXPR cases_${suite} "${cases_${suite}} + 1")
    endif()
endforeach()

# With no timings from an earlier run, ctest starts the costliest tests first; a suite costs its
# cases, and threaded ones, which mostly run in real time, ten times as much; an executable may name
# its own cost a case (CASE_COST). A long suite then does not start last and leave the other cores
# idle at the end.
set(weight 1)
if(CASE_COST)
    set(weight ${CASE_COST})
elseif(LABEL STREQUAL "threaded")
    set(weight 10)
endif()
set(script "")
foreach(suite IN LISTS suites)
    string(REPLACE "/" "_" report "${suite}")
    math(EXPR cost "${cases_${suite}} * ${weight}")
    string(APPEND script
        "add_test([=[${exe_name}.${suite}]=] [=[${EXE}]=] [=[--gtest_filter=${suite}.*]=] "
        "[=[--gtest_output=json:${REPORTS}/${exe_name}.${report}.json]=])\n"
        "set_tests_properties([=[${exe_name}.${suite}]=] PROPERTIES WORKING_DIRECTORY [=[${WORKDIR}]=] "
        "LABELS ${LABEL} COST ${cost} TIMEOUT ${TIMEOUT} ENVIRONMENT [=[TEST_TMPDIR=${TMPDIR}]=])\n")
endforeach()
if(script STREQUAL "")
    message(FATAL_ERROR "${EXE} lists no test")
endif()
file(WRITE "${OUT}" "${script}")
