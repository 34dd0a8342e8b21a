# The whole-chain benchmark: a plain program over the integration harness (it needs no Google
# Benchmark). Run it by hand: build/<preset>/bin/capture_chain_bench [--seconds N | --peer | --sweep].
# Its --peer and --sweep modes run capture-run from the same folder, and --peer runs dvgrab.
add_executable(capture_chain_bench
    ${CMAKE_CURRENT_LIST_DIR}/CaptureChainBench.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CaptureRunTape.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MeasuredProcess.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ThreadCpu.cpp
    ${CMAKE_CURRENT_LIST_DIR}/OverrunSweep.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PeerComparison.cpp)
target_link_libraries(capture_chain_bench PRIVATE capture_chain streamgen testsupport)
add_dependencies(capture_chain_bench capture-run)
