# Checks that a program or library that runs on real devices does not link the simulator: the
# devices layer loads it at run time when PIVREX_SIM asks for it.
# Usage: cmake -DFILE=<program or library> -P CheckNoSimulatorLink.cmake
find_program(READELF readelf REQUIRED)
execute_process(COMMAND ${READELF} -d ${FILE} OUTPUT_VARIABLE dynamic RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "readelf failed on ${FILE}")
endif()
if(dynamic MATCHES "\\(NEEDED\\)[^\n]*\\[(libpivrex_sim[^]]*)\\]")
    message(FATAL_ERROR "${FILE} links ${CMAKE_MATCH_1}")
endif()
message(STATUS "${FILE} does not link the simulator")
