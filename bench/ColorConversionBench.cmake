# The colour conversion of a decoded 1440x1080 4:2:0 picture to RGB32 against libswscale alone: a
# plain program. Run it by hand: build/<preset>/bin/colour_conversion_bench [--frames N] [--rounds N].
add_executable(colour_conversion_bench ${CMAKE_CURRENT_LIST_DIR}/ColorConversionBench.cpp)
target_link_libraries(colour_conversion_bench PRIVATE decoder_colour streamgen PkgConfig::FFMPEG)
