# The program's preview against ffplay, mpv and the ffmpeg decode floor: a plain program that runs
# TavrinCapture (which loads libcapture.so and libdecoder.so from the same folder) on a virtual
# screen. Run it by hand: build/<preset>/bin/program_preview_bench [--streams dv,hdv] [--rounds N].
add_executable(program_preview_bench
    ${CMAKE_CURRENT_LIST_DIR}/ProgramPreviewBench.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CaptureRunTape.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MeasuredProcess.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ThreadCpu.cpp)
target_include_directories(program_preview_bench PRIVATE ${PROJECT_SOURCE_DIR}/testsupport)
target_link_libraries(program_preview_bench PRIVATE streamgen plat_base)
add_dependencies(program_preview_bench TavrinCapture capture decoder Pivrex pivrex_sim)
