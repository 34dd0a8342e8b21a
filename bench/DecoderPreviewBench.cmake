# The decoder's preview against ffmpeg: a plain program that runs decode-run (which loads
# libdecoder.so from the same folder) and ffmpeg on the same tapes. Run it by hand:
# build/<preset>/bin/decoder_preview_bench [--streams dv,hdv] [--repeats N] [--speed X].
add_executable(decoder_preview_bench
    ${CMAKE_CURRENT_LIST_DIR}/DecoderPreviewBench.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CaptureRunTape.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MeasuredProcess.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ThreadCpu.cpp)
target_include_directories(decoder_preview_bench PRIVATE ${PROJECT_SOURCE_DIR}/testsupport)
target_link_libraries(decoder_preview_bench PRIVATE streamgen plat_base)
add_dependencies(decoder_preview_bench decode-run decoder)
