# tavrin_export_only(target MAP script [PREFIX word]): a shared library or module of which only the
# functions its version script lists as global leave, whatever its static parts were compiled with,
# and the test <target>_exports_symbols that checks it does export exactly those. PREFIX (default
# Capture) is the word every exported name starts with.
function(tavrin_export_only target)
    cmake_parse_arguments(E "" "MAP;PREFIX" "" ${ARGN})
    if(NOT E_PREFIX)
        set(E_PREFIX Capture)
    endif()
    set_target_properties(${target} PROPERTIES C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden
                                               VISIBILITY_INLINES_HIDDEN ON)
    target_link_options(${target} PRIVATE -Wl,--version-script=${E_MAP} ${TAVRIN_NO_UNDEFINED})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${E_MAP})
    add_test(NAME ${target}_exports_symbols
             COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:${target}> -DEXPECTED=${E_MAP} -DPREFIX=${E_PREFIX}
                     -P ${PROJECT_SOURCE_DIR}/cmake/CheckExports.cmake)
    set_tests_properties(${target}_exports_symbols PROPERTIES LABELS "unit")
endfunction()
