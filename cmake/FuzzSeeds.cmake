# The fuzz targets' seed corpora (fuzz preset only): cmake/fuzz-seeds.sh makes them from ffmpeg's
# output into build/<preset>/fuzz-seeds/<target>/; nothing of them is kept in the source tree.
find_program(TAVRIN_FFMPEG ffmpeg REQUIRED)
set(TAVRIN_FUZZ_SEEDS ${CMAKE_BINARY_DIR}/fuzz-seeds)
add_custom_command(OUTPUT ${TAVRIN_FUZZ_SEEDS}/.made
                   COMMAND ${CMAKE_SOURCE_DIR}/cmake/fuzz-seeds.sh ${TAVRIN_FUZZ_SEEDS}
                   COMMAND ${CMAKE_COMMAND} -E touch ${TAVRIN_FUZZ_SEEDS}/.made
                   DEPENDS ${CMAKE_SOURCE_DIR}/cmake/fuzz-seeds.sh
                   COMMENT "Making the fuzz seed corpora"
                   VERBATIM)
add_custom_target(fuzz_seeds DEPENDS ${TAVRIN_FUZZ_SEEDS}/.made)
