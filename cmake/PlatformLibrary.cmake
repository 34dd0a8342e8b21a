# plat_add_library(name source... [CODECS lib...]): a shared library of the platform layer. It is
# shared because the layer holds process-wide state (the registry of window handles, the
# sent-message hook of worker threads, the device providers) that the program and both libraries
# must see as one. It is built with hidden visibility: only what its headers mark with the
# library's export macro (PlatformExport.h) leaves it. CODECS names the FFmpeg libraries it may
# link (the video device scales with swscale); any other is refused.
function(plat_add_library name)
    cmake_parse_arguments(P "" "" "CODECS" ${ARGN})
    add_library(${name} SHARED ${P_UNPARSED_ARGUMENTS})
    set_target_properties(${name} PROPERTIES C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden
                                             VISIBILITY_INLINES_HIDDEN ON)
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    # It links no codec library but those named and exports only its interface.
    list(JOIN P_CODECS "," allowed)
    add_test(NAME ${name}_interface
             COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:${name}> "-DALLOWED_CODECS=${allowed}"
                     -P ${CMAKE_SOURCE_DIR}/cmake/CheckPlatformLibrary.cmake)
    set_tests_properties(${name}_interface PROPERTIES LABELS "unit")
endfunction()
