# The whole-chain benchmark: a plain program over the integration harness (it needs no Google
# Benchmark). Run it by hand: build/<preset>/bin/capture_chain_bench [--seconds N].
add_executable(capture_chain_bench ${CMAKE_CURRENT_LIST_DIR}/CaptureChainBench.cpp)
target_link_libraries(capture_chain_bench PRIVATE capture_chain streamgen testsupport)
