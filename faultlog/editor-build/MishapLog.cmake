# Carrying the exception library: module data, the start and exports, the hooks, hook tests.

# kx_add_module_data(<target> OPTIONS <file> [SYMBOLS <file>] [DESCRIPTION <text>] [VERSION <v>]
#                    [DEBUG_DATA])
#   After every link, the target's options, symbol table and build date go into its
#   non-allocated section ".mhdata"; a description with a version goes into its version note,
#   which reports show. With DEBUG_DATA the target's line table and routine names go in as its
#   own debug data.
function(kx_add_module_data target)
    cmake_parse_arguments(ARG "DEBUG_DATA" "OPTIONS;SYMBOLS;DESCRIPTION;VERSION" "" ${ARGN})
    set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}.mhdata)
    set(args --options ${ARG_OPTIONS} --module $<TARGET_FILE:${target}> --out ${out})
    if(ARG_DEBUG_DATA)
        list(APPEND args --debug-data)
    endif()
    if(ARG_SYMBOLS)
        list(APPEND args --symbols ${ARG_SYMBOLS})
    endif()
    if(ARG_DESCRIPTION)
        list(APPEND args --description ${ARG_DESCRIPTION})
    endif()
    if(ARG_VERSION)
        list(APPEND args --version ${ARG_VERSION})
    endif()
    set(note_sections)
    if(ARG_DESCRIPTION AND ARG_VERSION)
        set(note ${CMAKE_CURRENT_BINARY_DIR}/${target}.note)
        list(APPEND args --note-out ${note})
        set(note_sections --remove-section=.note.kx.version --add-section .note.kx.version=${note}
                          --set-section-flags .note.kx.version=readonly,contents)
    endif()
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:kx_mhdata> ${args}
        COMMAND ${CMAKE_OBJCOPY} --remove-section=.mhdata --add-section .mhdata=${out}
                --set-section-flags .mhdata=readonly,contents ${note_sections}
                $<TARGET_FILE:${target}>
        VERBATIM)
    add_dependencies(${target} kx_mhdata)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${ARG_OPTIONS})
endfunction()

# kx_carry_mishaplog(<target> [HOOKS]): the target carries the library: its start, stop and
# exports, and with HOOKS the raise and thread hooks (programs only). A program starts the library
# around its main (linked with --wrap=main) and makes the exports (and the hooks) visible to the
# modules it loads.
function(kx_carry_mishaplog target)
    cmake_parse_arguments(ARG "HOOKS" "" "" ${ARGN})
    target_link_libraries(${target} PRIVATE kx_faultlog_editor_objects)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
        target_link_libraries(${target} PRIVATE kx_faultlog_program_start)
        target_link_options(${target} PRIVATE "LINKER:--wrap=main"
                            "LINKER:--export-dynamic-symbol=MishapLog_*"
                            "LINKER:--export-dynamic-symbol=ExceptionManager")
    endif()
    if(ARG_HOOKS)
        target_link_libraries(${target} PRIVATE kx_faultlog_hooks)
        target_link_options(${target} PRIVATE "LINKER:--export-dynamic-symbol=__cxa_throw"
                            "LINKER:--export-dynamic-symbol=pthread_create"
                            "LINKER:--export-dynamic-symbol=pthread_exit")
    endif()
endfunction()

# kx_hook_tests(<label> [DEPS <targets>...] [FILES <gtest filter>])
#   One executable per tests/hooks/*_test.cpp of the calling folder, each carrying the library
#   with its hooks and the module data of tests/hooks/hook_tests.mhoptions, run by a main that
#   makes the program's application object. They install process-wide hooks and raise faults:
#   labelled "hooks", which the sanitizer run leaves out. FILES: the cases that read or write
#   files, labelled "files" too and run in the second world as well (kx_register_test).
function(kx_hook_tests label)
    cmake_parse_arguments(ARG "" "FILES" "DEPS" ${ARGN})
    if(NOT KX_HOOK_TESTS)
        return()
    endif()
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/hooks/*_test.cpp)
    file(GLOB helpers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/hooks/*.h
         ${CMAKE_CURRENT_SOURCE_DIR}/tests/hooks/support/*.cpp)
    foreach(src IN LISTS tests)
        get_filename_component(base ${src} NAME_WE)
        set(exe ${label}_${base})
        add_executable(${exe} ${src} ${helpers})
        # kx_testmain gives the shared helpers; its main stays out (this one has its own).
        target_link_libraries(${exe} PRIVATE kx_testmain GTest::gtest GTest::gmock kx_platform_widgets
                              ${ARG_DEPS})
        target_compile_options(${exe} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
        kx_carry_mishaplog(${exe} HOOKS)
        kx_add_module_data(${exe} OPTIONS ${CMAKE_CURRENT_SOURCE_DIR}/tests/hooks/hook_tests.mhoptions)
        kx_register_test(${exe} hooks FILES "${ARG_FILES}")
    endforeach()
endfunction()

# kx_carry_leak_catcher(<program>): the program carries the leak catcher (its module data turns it
# on). Its code keeps frame pointers, which the catcher follows at every allocation. Nothing in
# the sanitizer configuration.
function(kx_carry_leak_catcher target)
    if(KX_SANITIZE)
        return()
    endif()
    target_link_libraries(${target} PRIVATE kx_faultlog_leaks)
    target_compile_options(${target} PRIVATE -fno-omit-frame-pointer)
endfunction()
