# kx_library(<name> [DEPS <targets>...] [EXCLUDE <file names>...])
#   One static library kx_<name> from the sources of the calling folder (subfolders other than tests/
#   and those owned by another CMakeLists.txt are included), include root at the project top.
function(kx_library name)
    cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
    list(FILTER sources EXCLUDE REGEX "/tests/")
    list(FILTER sources EXCLUDE REGEX "/testing/")
    foreach(ex IN LISTS ARG_EXCLUDE)
        list(FILTER sources EXCLUDE REGEX "/${ex}$")
    endforeach()
    add_library(kx_${name} STATIC ${sources})
    target_include_directories(kx_${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
    target_link_libraries(kx_${name} PUBLIC Qt6::Core Qt6::Gui Qt6::Widgets ${ARG_DEPS})
    set_target_properties(kx_${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()

# kx_tests(<label> [DEPS <targets>...])
#   One GoogleTest executable per tests/*_test.cpp of the calling folder, registered with CTest under
#   the given label. The shared test main runs Qt offscreen and points the registry at a temp folder.
function(kx_tests label)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
    file(GLOB helpers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.h
         ${CMAKE_CURRENT_SOURCE_DIR}/tests/support/*.cpp)
    foreach(src IN LISTS tests)
        get_filename_component(base ${src} NAME_WE)
        set(exe ${label}_${base})
        string(REPLACE "/" "_" exe ${exe})
        add_executable(${exe} ${src} ${helpers})
        target_link_libraries(${exe} PRIVATE kx_testmain GTest::gtest GTest::gmock ${ARG_DEPS})
        target_compile_definitions(${exe} PRIVATE
            KX_SOURCE_DIR="${PROJECT_SOURCE_DIR}" KX_BINARY_DIR="${PROJECT_BINARY_DIR}")
        gtest_discover_tests(${exe}
            DISCOVERY_MODE PRE_TEST
            DISCOVERY_TIMEOUT 60
            PROPERTIES LABELS ${label}
                       ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    endforeach()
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
