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
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
    list(FILTER sources EXCLUDE REGEX "/tests/")
    list(FILTER sources EXCLUDE REGEX "/testing/")
    foreach(ex IN LISTS ARG_EXCLUDE)
        list(FILTER sources EXCLUDE REGEX "/${ex}$")
    endforeach()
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
