# Helpers shared by every folder's CMakeLists.txt.

# ombrix_library(<target> [SUBDIRS <folders>...] [DEPS <libs>...])
# A static library of every .cpp/.h in the calling folder and in the role subfolders named
# by SUBDIRS (a program's own main, in a folder not named, stays out).
function(ombrix_library target)
    cmake_parse_arguments(ARG "" "" "SUBDIRS;DEPS" ${ARGN})
    set(patterns ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    foreach(sub ${ARG_SUBDIRS})
        list(APPEND patterns ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.h)
    endforeach()
    file(GLOB all CONFIGURE_DEPENDS ${patterns})
    set(sources ${all})
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    if(sources)
        add_library(${target} STATIC ${all})
        set(scope PUBLIC)
    else()
        add_library(${target} INTERFACE)      # a folder of headers only
        set(scope INTERFACE)
    endif()
    target_include_directories(${target} ${scope} ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(${target} ${scope} ${ARG_DEPS})
    if(sources)
        # Qt's headers dominate every translation unit: parse them once per library.
        set(pch <QByteArray> <QList> <QObject> <QString> <QStringList> <QImage>
                <algorithm> <cstdint> <cstring> <functional> <memory> <string> <vector>)
        if("Qt6::Widgets" IN_LIST ARG_DEPS)
            list(APPEND pch <QWidget>)
        endif()
        target_precompile_headers(${target} PRIVATE ${pch})
    endif()
endfunction()

# ombrix_hot_loop_sources(<files>... OPTIONS <flags>...), called from the library's folder after
# ombrix_library(). Per-file flags for the per-pixel loops that run every output frame. GCC takes
# the optimisation settings of a precompiled header over the file's own when it loads one, so
# with the library's header -O3 compiled MergeLine as a call per pixel: these files stay out of it.
function(ombrix_hot_loop_sources)
    cmake_parse_arguments(ARG "" "" "OPTIONS" ${ARGN})
    set_source_files_properties(${ARG_UNPARSED_ARGUMENTS} PROPERTIES
        COMPILE_OPTIONS "${ARG_OPTIONS}" SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# Every test binary shares one precompiled header (GoogleTest and the common Qt headers), built
# once with the first test target and reused by the others.
function(ombrix_test_pch target)
    get_property(holder GLOBAL PROPERTY OMBRIX_TEST_PCH_HOLDER)
    if(holder)
        target_precompile_headers(${target} REUSE_FROM ${holder})
    else()
        target_precompile_headers(${target} PRIVATE <gtest/gtest.h> <QByteArray> <QCoreApplication> <QImage>
            <QObject> <QString> <QStringList> <QWidget> <cstdint> <cstring> <functional> <memory> <string> <vector>)
        set_property(GLOBAL PROPERTY OMBRIX_TEST_PCH_HOLDER ${target})
    endif()
endfunction()

# ombrix_tests(<folder> LIBS <libs>...), called from tests/<folder>/CMakeLists.txt.
# Every *_test.cpp there becomes its own GoogleTest binary <folder>_<name> (a *_guitest.cpp
# gets a QApplication on the offscreen platform instead of a QCoreApplication);
# every helpers/*.cpp becomes a helper program (for cross-process tests) built before the
# tests that may start it. Tests find helpers through OMBRIX_TEST_HELPER_DIR.
function(ombrix_tests folder)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    set(dir ${CMAKE_CURRENT_SOURCE_DIR})
    file(GLOB helper_sources CONFIGURE_DEPENDS ${dir}/helpers/*.cpp)
    set(helper_targets)
    foreach(src ${helper_sources})
        get_filename_component(name ${src} NAME_WE)
        add_executable(${name} ${src})
        target_link_libraries(${name} PRIVATE ${ARG_LIBS} ombrix_testsupport)
        set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${OMBRIX_TEST_HELPER_DIR})
        list(APPEND helper_targets ${name})
    endforeach()
    # Tests sit in the folder or in role subfolders mirroring the library's (one level down).
    file(GLOB test_sources CONFIGURE_DEPENDS ${dir}/*_test.cpp ${dir}/*_guitest.cpp
        ${dir}/*/*_test.cpp ${dir}/*/*_guitest.cpp)
    foreach(src ${test_sources})
        get_filename_component(name ${src} NAME_WE)
        set(target ${folder}_${name})
        add_executable(${target} ${src})
        if(name MATCHES "_guitest$")
            set(main ombrix_testmain_gui)
        else()
            set(main ombrix_testmain)
        endif()
        target_link_libraries(${target} PRIVATE ${ARG_LIBS} ${main} GTest::gtest GTest::gmock Qt6::Widgets)
        # Test bodies need neither full optimisation nor debug tables (the libraries they test keep
        # both); this nearly halves the compile time of the suite.
        target_compile_options(${target} PRIVATE -O1 -g0)
        ombrix_test_pch(${target})
        if(helper_targets)
            add_dependencies(${target} ${helper_targets})
        endif()
        gtest_discover_tests(${target} DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 120)
    endforeach()
endfunction()

# ombrix_fuzz_targets(<library> [LIBS <libs>...]), called from tests/<folder>/CMakeLists.txt:
# every fuzz/<name>_fuzz.cpp there is a fuzz target over the library. Every build compiles it
# against the replay driver (tests/support/FuzzReplayMain.cpp) as <name>_replay and registers the
# test <name>, which runs it over the seeds and reproducers in fuzz/<name>/ and inputs made from
# them, so the targets stay built and every reproducer stays fixed. With OMBRIX_FUZZ and clang
# each is also the libFuzzer program <name>_fuzz, all of them built by the target ombrix_fuzz.
function(ombrix_fuzz_targets library)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    set(libfuzzer OFF)
    if(OMBRIX_FUZZ)
        if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
            set(libfuzzer ON)
            if(NOT TARGET ombrix_fuzz)
                add_custom_target(ombrix_fuzz)
            endif()
        else()
            message(WARNING "OMBRIX_FUZZ needs clang (CMAKE_CXX_COMPILER=clang++); only the replay programs are built")
        endif()
    endif()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*_fuzz.cpp)
    foreach(src ${sources})
        get_filename_component(name ${src} NAME_WE)
        string(REGEX REPLACE "_fuzz$" "" short ${name})
        if(libfuzzer)
            add_executable(${name} ${src})
            target_link_libraries(${name} PRIVATE ${library} ${ARG_LIBS} ombrix_testsupport)
            target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
            target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
            add_dependencies(ombrix_fuzz ${name})
        endif()
        # The libFuzzer build instruments the libraries for coverage; its replay programs need the
        # same runtime, so they are left to that build's libFuzzer programs (run with -runs=0).
        if(NOT (OMBRIX_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang"))
            add_executable(${short}_replay ${src} ${CMAKE_SOURCE_DIR}/tests/support/FuzzReplayMain.cpp)
            target_link_libraries(${short}_replay PRIVATE ${library} ${ARG_LIBS} ombrix_testsupport)
            target_compile_options(${short}_replay PRIVATE -O1 -g0)
            add_test(NAME fuzz_${short} COMMAND ${short}_replay ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/${short})
            set_tests_properties(fuzz_${short} PROPERTIES TIMEOUT 300)
        endif()
    endforeach()
endfunction()
