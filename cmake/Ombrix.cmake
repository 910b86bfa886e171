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
        if(OMBRIX_UNITY_BUILD)
            # Consecutive files of a folder compiled as one translation unit: the precompiled header
            # is loaded, and the inline code of the headers they share is compiled and optimised,
            # once per batch instead of once per file. Files with flags of their own stay out of it
            # (ombrix_hot_loop_sources); names private to a file (unnamed namespaces, statics) must
            # therefore be unique within its library.
            set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${OMBRIX_UNITY_BATCH})
            # GCC takes a type of one file's unnamed namespace, used by another file's class in the
            # same batch, for a subobject of internal linkage: a false alarm in a batch.
            target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
        endif()
    endif()
endfunction()

# ombrix_hot_loop_sources(<files>... OPTIONS <flags>...), called from the library's folder after
# ombrix_library(). Per-file flags for the per-pixel loops that run every output frame. GCC takes
# the optimisation settings of a precompiled header over the file's own when it loads one, so
# with the library's header -O3 compiled MergeLine as a call per pixel: these files stay out of it.
# Under ThreadSanitizer they stay uninstrumented: the resolvers of their per-processor clones run
# while the program loads, before the sanitizer's runtime is up, and crash it.
function(ombrix_hot_loop_sources)
    cmake_parse_arguments(ARG "" "" "OPTIONS" ${ARGN})
    if(OMBRIX_TSAN)
        list(APPEND ARG_OPTIONS -fno-sanitize=thread)
    endif()
    # Their flags would be lost inside a unity batch: they are compiled on their own.
    set_source_files_properties(${ARG_UNPARSED_ARGUMENTS} PROPERTIES
        COMPILE_OPTIONS "${ARG_OPTIONS}" SKIP_PRECOMPILE_HEADERS ON SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# Every test binary shares one precompiled header (GoogleTest and the common Qt headers), built
# once with the first test target and reused by the others.
function(ombrix_test_pch target)
    get_property(holder GLOBAL PROPERTY OMBRIX_TEST_PCH_HOLDER)
    if(holder)
        target_precompile_headers(${target} REUSE_FROM ${holder})
    else()
        # Beside GoogleTest, the Qt and standard headers that most test files include.
        target_precompile_headers(${target} PRIVATE <gtest/gtest.h> <QByteArray> <QCoreApplication> <QImage>
            <QObject> <QString> <QStringList> <QWidget> <cstdint> <cstring> <functional> <memory> <string> <vector>
            <QApplication> <QCheckBox> <QComboBox> <QDir> <QElapsedTimer> <QFile> <QFileInfo> <QLabel> <QLineEdit>
            <QPushButton> <QSpinBox> <QTemporaryDir> <QThread> <QTimer> <algorithm> <atomic> <chrono> <mutex>
            <optional> <thread>)
        set_property(GLOBAL PROPERTY OMBRIX_TEST_PCH_HOLDER ${target})
    endif()
endfunction()

# ombrix_automoc_where_needed(<folder>), called once at the end of the top-level CMakeLists.txt.
# Qt's code generators run only for targets whose sources declare Qt meta-objects, include a
# generated moc or ui header, or list forms or resources. For the others (most test files,
# benchmarks, fuzz targets, helpers and mains) they would scan the files and compile an empty
# translation unit per target, a large share of the build for nothing. A target whose sources
# cannot all be read at configure time keeps them.
function(ombrix_automoc_where_needed folder)
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
            continue()
        endif()
        get_target_property(automoc ${target} AUTOMOC)
        get_target_property(autouic ${target} AUTOUIC)
        get_target_property(autorcc ${target} AUTORCC)
        if(NOT (automoc OR autouic OR autorcc))
            continue()
        endif()
        get_target_property(sources ${target} SOURCES)
        get_target_property(source_dir ${target} SOURCE_DIR)
        set(needed OFF)
        foreach(src ${sources})
            if(src MATCHES "\\$<" OR src MATCHES "\\.(ui|qrc)$")
                set(needed ON)
                break()
            endif()
            if(NOT src MATCHES "\\.(cpp|cc|cxx|h|hpp)$")
                continue()
            endif()
            get_filename_component(path ${src} ABSOLUTE BASE_DIR ${source_dir})
            if(NOT EXISTS ${path})
                set(needed ON)
                break()
            endif()
            # The moc also reads the header of the same name beside a source file.
            string(REGEX REPLACE "\\.[^./]*$" "" stem ${path})
            foreach(file ${path} ${stem}.h ${stem}_p.h)
                if(EXISTS ${file})
                    file(READ ${file} text)
                    if(text MATCHES "Q_OBJECT|Q_GADGET|Q_NAMESPACE|Q_PLUGIN_METADATA|\\.moc\"|moc_[^\"]*\"|ui_[^\"]*\\.h\"")
                        set(needed ON)
                    endif()
                endif()
            endforeach()
            if(needed)
                break()
            endif()
        endforeach()
        if(NOT needed)
            set_target_properties(${target} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
        endif()
    endforeach()
    get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    foreach(sub ${subfolders})
        ombrix_automoc_where_needed(${sub})
    endforeach()
endfunction()

# The object library <target> of test files, compiled as test bodies are: against the libraries
# under test, with the test main's headers and the tests' shared precompiled header.
function(ombrix_test_objects target main libs)
    add_library(${target} OBJECT ${ARGN})
    target_link_libraries(${target} PRIVATE ${libs} ${main} GTest::gtest GTest::gmock Qt6::Widgets)
    # Test bodies need neither full optimisation nor debug tables (the libraries they test keep
    # both); this nearly halves the compile time of the suite.
    target_compile_options(${target} PRIVATE -O1 -g0)
    ombrix_test_pch(${target})
endfunction()

# ombrix_tests(<folder> LIBS <libs>...), called from tests/<folder>/CMakeLists.txt.
# Every *_test.cpp there is compiled as the object library <folder>_<name>, so a folder's
# CMakeLists.txt can still give one test file its own definitions, libraries and dependencies
# by that name. The files of one folder (or of one role subfolder) are linked into one GoogleTest
# program: <folder>_tests, <folder>_<sub>_tests, and *_guitest.cpp files into <folder>_guitests,
# <folder>_<sub>_guitests (with a QApplication on the offscreen platform instead of a
# QCoreApplication). Each link pulls in Qt, GStreamer and the libraries under test: one program
# per folder instead of one per file takes most of that cost out of a clean build. ctest still
# lists every test by its own name.
# Every helpers/*.cpp becomes a helper program (for cross-process tests) built before the
# tests that may start it. Tests find helpers through OMBRIX_TEST_HELPER_DIR.
function(ombrix_tests folder)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    set(dir ${CMAKE_CURRENT_SOURCE_DIR})
    file(GLOB helper_sources CONFIGURE_DEPENDS ${dir}/helpers/*.cpp)
    set(helper_targets)
    foreach(src ${helper_sources})
        get_filename_component(name ${src} NAME_WE)
        add_executable(${name} ${src})
        target_link_libraries(${name} PRIVATE ${ARG_LIBS} ombrix_testsupport Qt6::Widgets)
        # Built like the test bodies, with their precompiled header (below, taken from a test).
        target_compile_options(${name} PRIVATE -O1 -g0)
        set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${OMBRIX_TEST_HELPER_DIR})
        list(APPEND helper_targets ${name})
    endforeach()
    # Tests sit in the folder or in role subfolders mirroring the library's (one level down).
    file(GLOB test_sources CONFIGURE_DEPENDS ${dir}/*_test.cpp ${dir}/*_guitest.cpp
        ${dir}/*/*_test.cpp ${dir}/*/*_guitest.cpp)
    set(programs)
    # A test file that the folder's CMakeLists.txt configures by its own target name (definitions,
    # libraries, dependencies) is compiled on its own; the others of a program are compiled in
    # batches (below).
    file(READ ${dir}/CMakeLists.txt folder_lists)
    foreach(src ${test_sources})
        get_filename_component(name ${src} NAME_WE)
        get_filename_component(src_dir ${src} DIRECTORY)
        file(RELATIVE_PATH sub ${dir} ${src_dir})
        if(name MATCHES "_guitest$")
            set(main ombrix_testmain_gui)
            set(kind guitests)
        else()
            set(main ombrix_testmain)
            set(kind tests)
        endif()
        if(sub)
            set(program ${folder}_${sub}_${kind})
        else()
            set(program ${folder}_${kind})
        endif()
        set(target ${folder}_${name})
        if(OMBRIX_UNITY_BUILD AND NOT folder_lists MATCHES "[^a-z_]${target}[^a-z_]")
            list(APPEND batched_${program} ${src})
        else()
            ombrix_test_objects(${target} ${main} "${ARG_LIBS}" ${src})
        endif()
        if(NOT TARGET ${program})
            add_executable(${program})
            set_target_properties(${program} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
            target_link_libraries(${program} PRIVATE ${ARG_LIBS} ${main} GTest::gtest GTest::gmock Qt6::Widgets)
            if(helper_targets)
                add_dependencies(${program} ${helper_targets})
            endif()
            list(APPEND programs ${program})
            set(main_of_${program} ${main})
        endif()
        if(TARGET ${target})
            target_link_libraries(${program} PRIVATE ${target})
        endif()
    endforeach()
    foreach(program ${programs})
        if(batched_${program})
            ombrix_test_objects(${program}_batched ${main_of_${program}} "${ARG_LIBS}" ${batched_${program}})
            # A program's test files compiled a few at a time as one translation unit: the headers
            # of GoogleTest and of the libraries under test are parsed, and their inline code compiled,
            # once a batch instead of once a file. Names private to a test file (unnamed namespaces,
            # statics) must therefore be unique within its program.
            set_target_properties(${program}_batched PROPERTIES UNITY_BUILD ON
                UNITY_BUILD_BATCH_SIZE ${OMBRIX_TEST_UNITY_BATCH})
            target_compile_options(${program}_batched PRIVATE -Wno-subobject-linkage)
            target_link_libraries(${program} PRIVATE ${program}_batched)
        endif()
    endforeach()
    foreach(helper ${helper_targets})
        ombrix_test_pch(${helper})
    endforeach()
    foreach(program ${programs})
        # Listing a program's tests starts it once at build time; a loaded machine may take its
        # time, and a program that cannot list its tests fails the build rather than losing them.
        gtest_discover_tests(${program} DISCOVERY_TIMEOUT 300 PROPERTIES TIMEOUT 120 FIXTURES_REQUIRED test_worlds)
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
            # The replay driver is compiled once for every replay program.
            if(NOT TARGET ombrix_fuzzreplaymain)
                add_library(ombrix_fuzzreplaymain STATIC ${CMAKE_SOURCE_DIR}/tests/support/FuzzReplayMain.cpp)
                target_compile_options(ombrix_fuzzreplaymain PRIVATE -O1 -g0)
            endif()
            add_executable(${short}_replay ${src})
            target_link_libraries(${short}_replay PRIVATE ${library} ${ARG_LIBS} ombrix_fuzzreplaymain
                ombrix_testsupport Qt6::Widgets)
            # Built like the test bodies, with their precompiled header.
            target_compile_options(${short}_replay PRIVATE -O1 -g0)
            ombrix_test_pch(${short}_replay)
            add_test(NAME fuzz_${short} COMMAND ${short}_replay ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/${short})
            set_tests_properties(fuzz_${short} PROPERTIES TIMEOUT 300 FIXTURES_REQUIRED test_worlds)
            # Once for the tree: a replay over a seed folder that is missing, or holds no file,
            # stops with "no seeds" before it replays anything.
            get_property(seedless_checked GLOBAL PROPERTY OMBRIX_SEEDLESS_REPLAY_CHECKED)
            if(NOT seedless_checked)
                set_property(GLOBAL PROPERTY OMBRIX_SEEDLESS_REPLAY_CHECKED ON)
                set(empty ${CMAKE_CURRENT_BINARY_DIR}/fuzz-empty-seeds)
                file(MAKE_DIRECTORY ${empty})
                add_test(NAME fuzz_replay_refuses_missing_seeds
                    COMMAND ${short}_replay ${CMAKE_CURRENT_BINARY_DIR}/fuzz-missing-seeds)
                add_test(NAME fuzz_replay_refuses_empty_seeds COMMAND ${short}_replay ${empty})
                set_tests_properties(fuzz_replay_refuses_missing_seeds fuzz_replay_refuses_empty_seeds PROPERTIES
                    TIMEOUT 60 PASS_REGULAR_EXPRESSION "no seeds: " FAIL_REGULAR_EXPRESSION "input |inputs ran")
            endif()
        endif()
    endforeach()
endfunction()
