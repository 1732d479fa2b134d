# kx_library(<name> [QT <Qt components>...] [DEPS <targets>...] [EXCLUDE <file names>...])
#   One static library kx_<name> from the sources of the calling folder (subfolders other than tests/
#   and those owned by another CMakeLists.txt are included), include root at the project top.
#   QT names the Qt modules it uses (Core Gui Widgets when left out). A library without Widgets
#   must not reach Widgets through its dependencies either: the configuration stops if it does.
function(kx_library name)
    cmake_parse_arguments(ARG "" "" "QT;DEPS;EXCLUDE" ${ARGN})
    if(NOT ARG_QT)
        set(ARG_QT Core Gui Widgets)
    endif()
    # Filtered as paths within the folder: the folders above it (a clone under .../tests/) must
    # not decide what the library holds.
    file(GLOB_RECURSE sources RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
    list(FILTER sources EXCLUDE REGEX "(^|/)(tests|testing)/")
    foreach(ex IN LISTS ARG_EXCLUDE)
        list(FILTER sources EXCLUDE REGEX "(^|/)${ex}$")
    endforeach()
    list(TRANSFORM sources PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
    set(qt_targets)
    foreach(component IN LISTS ARG_QT)
        list(APPEND qt_targets Qt6::${component})
    endforeach()
    add_library(kx_${name} STATIC ${sources})
    target_include_directories(kx_${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
    target_link_libraries(kx_${name} PUBLIC ${qt_targets} ${ARG_DEPS})
    set_target_properties(kx_${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    if(NOT "Widgets" IN_LIST ARG_QT)
        kx_find_widgets(through "${ARG_DEPS}")
        if(through)
            message(FATAL_ERROR "kx_${name} draws nothing but reaches Qt Widgets through ${through}")
        endif()
    endif()
endfunction()

# kx_find_widgets(<out> <targets>): the first of the targets that links Qt Widgets, directly or
# through its own dependencies; empty when none does.
function(kx_find_widgets out targets)
    set(found "")
    foreach(t IN LISTS targets)
        if(t STREQUAL "Qt6::Widgets")
            set(found ${t})
        elseif(TARGET ${t} AND t MATCHES "^kx_")
            get_target_property(deps ${t} INTERFACE_LINK_LIBRARIES)
            if(deps)
                kx_find_widgets(inner "${deps}")
                if(inner)
                    set(found ${t})
                endif()
            endif()
        endif()
        if(found)
            break()
        endif()
    endforeach()
    set(${out} "${found}" PARENT_SCOPE)
endfunction()

# kx_use_headers(<target> <library targets>...): the include folders and definitions of libraries
# that <target> opens at their first use (platform/on_demand_library.h) and whose calls it defines
# itself, without linking them: the programs do not name them, so the loader does not map them at
# the start.
function(kx_use_headers target)
    foreach(library IN LISTS ARGN)
        target_include_directories(${target} PRIVATE
                                   $<TARGET_PROPERTY:${library},INTERFACE_INCLUDE_DIRECTORIES>)
        target_compile_definitions(${target} PRIVATE
                                   $<TARGET_PROPERTY:${library},INTERFACE_COMPILE_DEFINITIONS>)
    endforeach()
endfunction()

# Which tests a configuration builds and registers (KX_TEST_SET):
#   ALL       every test; the normal configuration of ./dev test
#   NO_HOOKS  every test the sanitizers can host; forced in the sanitizer configuration
#   HOOKS     only the tests that install process-wide hooks or raise real faults, which the
#             sanitizers cannot host; CI runs them beside the sanitizer configuration
#   NONE      no test (the benchmark configuration)
set(KX_TEST_SET ALL CACHE STRING "Tests to build: ALL, NO_HOOKS, HOOKS or NONE")
set_property(CACHE KX_TEST_SET PROPERTY STRINGS ALL NO_HOOKS HOOKS NONE)
if(KX_SANITIZE)
    set(KX_TEST_SET NO_HOOKS)
endif()
set(KX_PLAIN_TESTS OFF)
set(KX_HOOK_TESTS OFF)
if(KX_TEST_SET STREQUAL "ALL" OR KX_TEST_SET STREQUAL "NO_HOOKS")
    set(KX_PLAIN_TESTS ON)
endif()
if(KX_TEST_SET STREQUAL "ALL" OR KX_TEST_SET STREQUAL "HOOKS")
    set(KX_HOOK_TESTS ON)
endif()
if(NOT GTest_FOUND AND NOT KX_TEST_SET STREQUAL "NONE")
    message(STATUS "GoogleTest not found: no test is configured (./dev test installs it)")
    set(KX_PLAIN_TESTS OFF)
    set(KX_HOOK_TESTS OFF)
endif()

# The second world: the tests that read and write files (label "files") and the journeys also run
# as on a German desktop, where Qt hands the C library the locale of LANG (strtod and printf then
# take decimal commas, and the system's messages come in German). Each has a twin named
# <test>@de_DE and labelled "de_DE" besides its own labels, run with LANG=de_DE.UTF-8 and no
# other locale variable, in the same CTest run as the rest. ./dev test installs the locale;
# without it the twins do not run and the test kx_desktop_locale says why.
set(KX_SECOND_WORLD_SUFFIX "@de_DE")
set(KX_SECOND_WORLD_ENVIRONMENT "LANG=set:de_DE.UTF-8" "LANGUAGE=unset:")
foreach(category ALL CTYPE NUMERIC TIME COLLATE MONETARY MESSAGES PAPER NAME ADDRESS TELEPHONE
                 MEASUREMENT IDENTIFICATION)
    list(APPEND KX_SECOND_WORLD_ENVIRONMENT "LC_${category}=unset:")
endforeach()

# The first world: every other test runs in the locale it was written for, whatever the desktop
# CTest is started from (a German desktop's LANG or LC_NUMERIC would give its numbers commas):
# LANG=C.UTF-8 and no other locale variable.
set(KX_FIRST_WORLD_ENVIRONMENT "LANG=set:C.UTF-8" "LANGUAGE=unset:")
foreach(category ALL CTYPE NUMERIC TIME COLLATE MONETARY MESSAGES PAPER NAME ADDRESS TELEPHONE
                 MEASUREMENT IDENTIFICATION)
    list(APPEND KX_FIRST_WORLD_ENVIRONMENT "LC_${category}=unset:")
endforeach()

# kx_first_world(<tests>...): the tests given (of the current folder, added with add_test) run in
# the first world. Called in the folder that adds them: the test runner reads a folder's own
# scripts before its tests, so that no script can set them afterwards (GoogleTest's cases get
# theirs in kx_register_test).
function(kx_first_world)
    set_tests_properties(${ARGN} PROPERTIES ENVIRONMENT_MODIFICATION
                         "${KX_FIRST_WORLD_ENVIRONMENT}")
endfunction()

# kx_second_world(<tests>...): the tests given (of the current folder) are twins in the second
# world.
function(kx_second_world)
    set_tests_properties(${ARGN} PROPERTIES ENVIRONMENT_MODIFICATION
                         "${KX_SECOND_WORLD_ENVIRONMENT}" FIXTURES_REQUIRED kx_desktop_locale)
    foreach(test IN LISTS ARGN)
        set_property(TEST ${test} APPEND PROPERTY LABELS de_DE)
    endforeach()
endfunction()

# kx_register_test(<target> <label> [FILES <gtest filter>]): run by CTest (each GoogleTest case
# on its own, in parallel) and built by the kx_test_programs target. The cases FILES matches (a
# GoogleTest filter: "LngFile.*:Registry.*") read or write files: they carry the label "files"
# too, and have twins in the second world. Under the sanitizers a program that has such cases
# carries the label whole, and its twin runs those cases alone. ONCE (a GoogleTest filter) names
# cases of FILES whose twins would only repeat another case's in the second world (the larger
# limits of a case run at several sizes): they run once. UNSANITIZED (a GoogleTest filter) names
# cases that the sanitizer configuration leaves to the HOOKS set, which runs them unsanitized: the
# largest sizes of a case whose smaller ones already take every path under the sanitizers, and
# that are slow there. SLOW (a GoogleTest filter) names cases that run outside programs which on
# a busy machine take many minutes (a word processor's layout, a spreadsheet's reading of
# 200,000 rows): CTest gives them an hour instead of its default (./dev test's ten minutes).
function(kx_register_test exe label)
    cmake_parse_arguments(ARG "" "FILES;ONCE;UNSANITIZED;SLOW" "" ${ARGN})
    # The SLOW filter as a regular expression over CTest's names of the cases (twins included).
    set(slow_regex "")
    if(ARG_SLOW)
        string(REPLACE "." "\\\\." slow_regex "${ARG_SLOW}")
        string(REPLACE "*" ".*" slow_regex "${slow_regex}")
        string(REPLACE "?" "." slow_regex "${slow_regex}")
        string(REPLACE ":" ")|(" slow_regex "${slow_regex}")
        set(slow_regex "^((${slow_regex}))(${KX_SECOND_WORLD_SUFFIX})?$")
    endif()
    set(twin_filter "${ARG_FILES}")
    if(ARG_ONCE)
        string(APPEND twin_filter "-${ARG_ONCE}")
    endif()
    set(only "")
    if(ARG_UNSANITIZED AND NOT KX_PLAIN_TESTS)
        # The HOOKS set runs only the cases left out under the sanitizers, once each.
        set(only TEST_FILTER "${ARG_UNSANITIZED}")
        set(ARG_FILES "")
    endif()
    if(KX_SANITIZE)
        # Under the sanitizers starting a process costs far more than most tests: each program
        # runs whole, as one CTest test (the tests do not need a process each), but for the
        # cases UNSANITIZED names.
        set(labels ${label})
        if(ARG_FILES)
            list(APPEND labels files)
        endif()
        set(run_filter "")
        if(ARG_UNSANITIZED)
            set(run_filter "--gtest_filter=-${ARG_UNSANITIZED}")
        endif()
        add_test(NAME ${exe} COMMAND ${exe} ${run_filter})
        set(timeout 1800)
        if(ARG_SLOW)
            set(timeout 3600)
        endif()
        # Set here: the folder's first-world script is read before its tests are added.
        set_tests_properties(${exe} PROPERTIES LABELS "${labels}" TIMEOUT ${timeout}
                             ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
                             ENVIRONMENT_MODIFICATION "${KX_FIRST_WORLD_ENVIRONMENT}")
        if(ARG_FILES)
            set(twin ${exe}${KX_SECOND_WORLD_SUFFIX})
            add_test(NAME ${twin} COMMAND ${exe} "--gtest_filter=${twin_filter}")
            set_tests_properties(${twin} PROPERTIES LABELS "${labels}" TIMEOUT ${timeout}
                                 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
            kx_second_world(${twin})
        endif()
    else()
        if(ARG_FILES)
            gtest_discover_tests(${exe}
                DISCOVERY_MODE PRE_TEST
                DISCOVERY_TIMEOUT 60
                TEST_FILTER "-${ARG_FILES}"
                TEST_LIST ${exe}_TESTS
                PROPERTIES LABELS ${label}
                           ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
            gtest_discover_tests(${exe}
                DISCOVERY_MODE PRE_TEST
                DISCOVERY_TIMEOUT 60
                TEST_FILTER "${ARG_FILES}"
                TEST_LIST ${exe}_FILE_TESTS
                PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
            gtest_discover_tests(${exe}
                DISCOVERY_MODE PRE_TEST
                DISCOVERY_TIMEOUT 60
                TEST_FILTER "${twin_filter}"
                TEST_SUFFIX ${KX_SECOND_WORLD_SUFFIX}
                TEST_LIST ${exe}_FILE_TWINS
                PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
        else()
            gtest_discover_tests(${exe}
                DISCOVERY_MODE PRE_TEST
                DISCOVERY_TIMEOUT 60
                ${only}
                TEST_LIST ${exe}_TESTS
                PROPERTIES LABELS ${label}
                           ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
        endif()
        # The cases are known only when CTest lists them, and two labels cannot pass through the
        # discovery's properties (a list): labels and the worlds' environments are set on them by
        # a script CTest reads after the discovery's own.
        set(script ${CMAKE_CURRENT_BINARY_DIR}/${exe}_worlds.cmake)
        file(WRITE ${script} "\
foreach(test IN LISTS ${exe}_TESTS)
    set_tests_properties(\"\${test}\" PROPERTIES
        ENVIRONMENT_MODIFICATION \"${KX_FIRST_WORLD_ENVIRONMENT}\")
endforeach()
foreach(test IN LISTS ${exe}_FILE_TESTS)
    set_tests_properties(\"\${test}\" PROPERTIES LABELS \"${label};files\"
        ENVIRONMENT_MODIFICATION \"${KX_FIRST_WORLD_ENVIRONMENT}\")
endforeach()
foreach(test IN LISTS ${exe}_FILE_TWINS)
    set_tests_properties(\"\${test}\" PROPERTIES LABELS \"${label};files;de_DE\"
        ENVIRONMENT_MODIFICATION \"${KX_SECOND_WORLD_ENVIRONMENT}\"
        FIXTURES_REQUIRED kx_desktop_locale)
endforeach()
foreach(test IN LISTS ${exe}_TESTS ${exe}_FILE_TESTS ${exe}_FILE_TWINS)
    if(NOT \"${slow_regex}\" STREQUAL \"\" AND test MATCHES \"${slow_regex}\")
        set_tests_properties(\"\${test}\" PROPERTIES TIMEOUT 3600)
    endif()
endforeach()
")
        set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
    endif()
    set_property(GLOBAL APPEND PROPERTY KX_TEST_TARGETS ${exe})
endfunction()

# kx_files_of_suites(<out var> <gtest filter> <test files>...): the files that define a test of
# a suite the filter names (a case's instantiation prefix, "Rows/", left aside).
function(kx_files_of_suites out filter)
    string(REPLACE ":" ";" patterns "${filter}")
    set(kept "")
    foreach(pattern IN LISTS patterns)
        string(REGEX REPLACE "^([^.]*/)?([^./]*)\\..*$" "\\2" suite "${pattern}")
        string(REPLACE "*" "[A-Za-z0-9_]*" suite "${suite}")
        set(found FALSE)
        foreach(file IN LISTS ARGN)
            file(STRINGS "${file}" lines REGEX "^(TEST|TEST_F|TEST_P|TYPED_TEST)\\( *${suite} *,")
            if(lines)
                list(APPEND kept "${file}")
                set(found TRUE)
            endif()
        endforeach()
        if(NOT found)
            message(FATAL_ERROR "No test file of ${CMAKE_CURRENT_SOURCE_DIR} defines '${pattern}'")
        endif()
    endforeach()
    list(REMOVE_DUPLICATES kept)
    set(${out} ${kept} PARENT_SCOPE)
endfunction()

# kx_tests(<label> [DEPS <targets>...] [NEEDS <targets>...] [FILES <gtest filter>]
#          [ONCE <gtest filter>] [UNSANITIZED <gtest filter>] [SLOW <gtest filter>])
#   One GoogleTest executable <label>_tests of every tests/*_test.cpp of the calling folder, with
#   the helpers beside them, registered with CTest under the given label. The shared test main
#   runs Qt offscreen and points the registry at a temp folder. NEEDS names what the tests run
#   or read at run time, built before them. FILES: the cases that read or write files, labelled
#   "files" too and run in the second world as well, but those ONCE names (kx_register_test).
#   UNSANITIZED: the cases the sanitizer configuration leaves to the HOOKS set. SLOW: cases given
#   an hour (kx_register_test). Not built in the
#   HOOKS set (but for those cases) nor in the NONE set.
function(kx_tests label)
    cmake_parse_arguments(ARG "" "FILES;ONCE;UNSANITIZED;SLOW" "DEPS;NEEDS" ${ARGN})
    if(NOT KX_PLAIN_TESTS AND NOT (KX_HOOK_TESTS AND ARG_UNSANITIZED))
        return()
    endif()
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
    file(GLOB helpers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.h
         ${CMAKE_CURRENT_SOURCE_DIR}/tests/support/*.cpp)
    if(NOT tests)
        return()
    endif()
    if(NOT KX_PLAIN_TESTS)
        # The HOOKS set runs only the UNSANITIZED cases: it compiles only the files that define
        # their suites (optimised, a whole folder's tests took minutes of the set's build).
        kx_files_of_suites(tests "${ARG_UNSANITIZED}" ${tests})
    endif()
    string(REPLACE "/" "_" exe ${label}_tests)
    add_executable(${exe} ${tests} ${helpers})
    # kx_testmain gives them KX_SOURCE_DIR and KX_BINARY_DIR (platform/testing/build_folders.h).
    target_link_libraries(${exe} PRIVATE kx_testmain GTest::gtest GTest::gmock ${ARG_DEPS})
    # Test files are compiled together (unity build), each with its body in a namespace named
    # after the file; fixtures in anonymous namespaces inside it are safe.
    target_compile_options(${exe} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    if(ARG_NEEDS)
        add_dependencies(${exe} ${ARG_NEEDS})
    endif()
    kx_register_test(${exe} ${label} FILES "${ARG_FILES}" ONCE "${ARG_ONCE}"
                     UNSANITIZED "${ARG_UNSANITIZED}" SLOW "${ARG_SLOW}")
endfunction()

# kx_bench(<name> <source> [DEPS <targets>...]): a Google Benchmark program in bench/.
function(kx_bench name src)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    if(NOT TARGET benchmark::benchmark)
        return()
    endif()
    add_executable(${name} ${src})
    target_link_libraries(${name} PRIVATE benchmark::benchmark ${ARG_DEPS})
endfunction()
