# Build helpers shared by every component.

set(HALVET_PCH_HEADERS
    <QByteArray> <QString> <QStringList> <QList> <QHash> <QMap> <QSet>
    <QDebug> <QObject> <QDateTime> <QSharedData> <QSharedDataPointer>
    <algorithm> <cstdint> <cstring> <functional> <memory> <optional> <vector>)
# The test executables' header adds GoogleTest, which nearly every test
# source includes.
set(HALVET_TEST_PCH_HEADERS ${HALVET_PCH_HEADERS} <gtest/gtest.h>)

# lld links the large instrumented executables several times faster than
# ld.bfd, and the build links about seventy of them.
find_program(HALVET_LLD ld.lld)
if(HALVET_LLD AND CMAKE_CXX_COMPILER_ID MATCHES "Clang|GNU")
    add_link_options(-fuse-ld=lld)
endif()

option(HALVET_UNITY_TESTS "Compile each test executable's sources in batches" ON)
option(HALVET_UNITY_LIBRARIES "Compile each component library's sources in batches" ON)

set(HALVET_SANITIZER_FLAGS
    -fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # Qt calls slots through cast function pointers by design; the function
    # check would flag every queued call.
    list(APPEND HALVET_SANITIZER_FLAGS -fno-sanitize=function)
endif()

set(HALVET_FUZZ_ENABLED OFF)
if(HALVET_FUZZ AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(HALVET_FUZZ_ENABLED ON)
endif()

# halvet_sanitize(<target> <flags...>)
# Compiles and links the target with the given sanitizer flags, lightly
# optimised so the instrumented tests stay quick.
# The reports of the sanitizers and of the stack walker need file and line,
# not types and variables: line tables alone take a fraction of the compile
# and link time of full debug information.
function(halvet_sanitize target)
    target_compile_options(${target} PRIVATE ${ARGN} -O1)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        target_compile_options(${target} PRIVATE $<$<CONFIG:Debug>:-gline-tables-only>)
    endif()
    target_link_options(${target} PRIVATE ${ARGN})
endfunction()

# halvet_compile_flags(<target> [NO_SANITIZE] [FUZZER])
# Warnings and sanitizers (when the build has them); FUZZER adds libFuzzer's
# entry point and instrumentation.
function(halvet_compile_flags target)
    cmake_parse_arguments(A "NO_SANITIZE;FUZZER" "" "" ${ARGN})
    target_compile_options(${target} PRIVATE -Wall -Wextra)
    # File, line and function reach the logger in release builds too.
    target_compile_definitions(${target} PRIVATE QT_MESSAGELOGCONTEXT)
    if(HALVET_SANITIZE AND NOT A_NO_SANITIZE)
        halvet_sanitize(${target} ${HALVET_SANITIZER_FLAGS})
    endif()
    if(HALVET_FUZZ_ENABLED AND NOT A_NO_SANITIZE)
        # Coverage for the fuzz targets, in every library they reach.
        target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
    endif()
    if(A_FUZZER)
        target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
        target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    endif()
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        # Lets ccache reuse results built against a rebuilt PCH.
        target_compile_options(${target} PRIVATE -Xclang -fno-pch-timestamp)
    endif()
endfunction()

# halvet_shared_pch(<kind>)
# The target holding the precompiled header of one kind of target (library,
# test or fuzzer: each kind compiles with its own flags, and a header is only
# usable with the flags it was built with). Built once, on first use; every
# target of that kind reuses it instead of building its own. Returns the
# holder's name in HALVET_PCH_TARGET.
function(halvet_shared_pch kind)
    set(holder halvet_pch_${kind})
    set(HALVET_PCH_TARGET ${holder} PARENT_SCOPE)
    if(TARGET ${holder})
        return()
    endif()
    set(src ${CMAKE_BINARY_DIR}/${holder}.cpp)
    if(NOT EXISTS ${src})
        file(WRITE ${src} "// Compiles the shared precompiled header; holds no code.\n")
    endif()
    add_library(${holder} OBJECT ${src})
    target_link_libraries(${holder} PRIVATE Qt6::Core)
    set(headers ${HALVET_PCH_HEADERS})
    set(flags)
    if(kind STREQUAL "tests")
        target_link_libraries(${holder} PRIVATE GTest::gtest)
        set(headers ${HALVET_TEST_PCH_HEADERS})
    elseif(kind STREQUAL "fuzzer")
        set(flags FUZZER)
    endif()
    halvet_compile_flags(${holder} ${flags})
    target_precompile_headers(${holder} PRIVATE ${headers})
endfunction()

# halvet_target_defaults(<target> [NO_SANITIZE] [NO_PCH] [TESTS] [FUZZER])
# Warnings, sanitizers (when the build has them) and the precompiled Qt
# header, shared with the other targets of its kind: TESTS for a test
# executable (the header adds GoogleTest), FUZZER for a libFuzzer target.
function(halvet_target_defaults target)
    cmake_parse_arguments(A "NO_SANITIZE;NO_PCH;TESTS;FUZZER" "" "" ${ARGN})
    set(flags)
    if(A_NO_SANITIZE)
        list(APPEND flags NO_SANITIZE)
    endif()
    if(A_FUZZER)
        list(APPEND flags FUZZER)
    endif()
    halvet_compile_flags(${target} ${flags})
    if(A_NO_PCH)
        return()
    endif()
    if(A_NO_SANITIZE)
        # No other target compiles with these flags: a header of its own.
        target_precompile_headers(${target} PRIVATE ${HALVET_PCH_HEADERS})
        return()
    endif()
    set(kind library)
    if(A_FUZZER)
        set(kind fuzzer)
    elseif(A_TESTS)
        set(kind tests)
    endif()
    halvet_shared_pch(${kind})
    target_precompile_headers(${target} REUSE_FROM ${HALVET_PCH_TARGET})
endfunction()

# halvet_add_unit_test(<target> [NAME <test name>] [TIME_LIMIT <seconds>]
#                      [TIMEOUT <seconds>] [PROCESSORS <n>] [RUN_SERIAL]
#                      [ENVIRONMENT <VAR=value...>])
# Registers a gtest executable with ctest, under its own name unless NAME is
# given (one executable can run twice, in two environments, or in parts
# chosen by GTEST_FILTER). TIME_LIMIT bounds each test of it (the watchdog
# of cmake/test_support/TestTimeLimit.h ends the run with the test's name);
# TIMEOUT bounds the whole executable, a backstop for a hang outside any
# test. PROCESSORS is how many CPUs the entry keeps busy (servers, their
# workers and clients), so that a parallel ctest starts fewer entries beside
# it; RUN_SERIAL runs it with nothing beside it.
function(halvet_add_unit_test target)
    cmake_parse_arguments(A "RUN_SERIAL" "NAME;TIME_LIMIT;TIMEOUT;PROCESSORS" "ENVIRONMENT" ${ARGN})
    if(NOT A_NAME)
        set(A_NAME ${target})
    endif()
    if(NOT A_TIME_LIMIT)
        set(A_TIME_LIMIT 30)
    endif()
    if(NOT A_TIMEOUT)
        set(A_TIMEOUT 300)
    endif()
    add_test(NAME ${A_NAME} COMMAND ${target} --gtest_brief=1
             WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_property(TEST ${A_NAME} PROPERTY TIMEOUT ${A_TIMEOUT})
    set_property(TEST ${A_NAME} APPEND PROPERTY ENVIRONMENT
        "HALVET_TEST_TIME_LIMIT_SECONDS=${A_TIME_LIMIT}" ${A_ENVIRONMENT})
    if(A_PROCESSORS)
        set_property(TEST ${A_NAME} PROPERTY PROCESSORS ${A_PROCESSORS})
    endif()
    if(A_RUN_SERIAL)
        set_property(TEST ${A_NAME} PROPERTY RUN_SERIAL ON)
    endif()
endfunction()

# halvet_add_test_part(<target> NAME <test name> SUITES <suites...>
#                      [TIME_LIMIT <seconds>] [TIMEOUT <seconds>]
#                      [PROCESSORS <n>] [RUN_SERIAL])
# Runs the given test suites of a gtest executable as a ctest entry of their
# own, and leaves them out of the executable's entry under its own name, so
# that no entry of a long executable runs for more than a few minutes and a
# slow part can be given its own limits. The part takes the environment,
# per-test time limit and processors of that entry unless given here; call
# it once that entry is complete. Each part adds to what the entry leaves
# out.
function(halvet_add_test_part target)
    cmake_parse_arguments(A "RUN_SERIAL" "NAME;TIME_LIMIT;TIMEOUT;PROCESSORS" "SUITES" ${ARGN})
    set(positive)
    foreach(suite IN LISTS A_SUITES)
        # A parameterized suite's tests are named <prefix>/<suite>.<test>/<n>.
        list(APPEND positive "${suite}.*" "*/${suite}.*")
    endforeach()
    list(JOIN positive ":" filter)

    get_property(environment TEST ${target} PROPERTY ENVIRONMENT)
    set(excluded)
    set(inherited)
    foreach(item IN LISTS environment)
        if(item MATCHES "^GTEST_FILTER=-(.*)$")
            set(excluded "${CMAKE_MATCH_1}")
        elseif(item MATCHES "^HALVET_TEST_TIME_LIMIT_SECONDS=(.*)$")
            if(NOT A_TIME_LIMIT)
                set(A_TIME_LIMIT ${CMAKE_MATCH_1})
            endif()
        else()
            list(APPEND inherited "${item}")
        endif()
    endforeach()
    if(NOT A_PROCESSORS)
        get_property(A_PROCESSORS TEST ${target} PROPERTY PROCESSORS)
    endif()

    set(options TIME_LIMIT ${A_TIME_LIMIT})
    foreach(option TIMEOUT PROCESSORS)
        if(A_${option})
            list(APPEND options ${option} ${A_${option}})
        endif()
    endforeach()
    if(A_RUN_SERIAL)
        list(APPEND options RUN_SERIAL)
    endif()
    halvet_add_unit_test(${target} NAME ${A_NAME} ${options}
        ENVIRONMENT ${inherited} "GTEST_FILTER=${filter}")

    list(FILTER environment EXCLUDE REGEX "^GTEST_FILTER=")
    if(excluded)
        set(excluded "${excluded}:${filter}")
    else()
        set(excluded "${filter}")
    endif()
    list(APPEND environment "GTEST_FILTER=-${excluded}")
    set_property(TEST ${target} PROPERTY ENVIRONMENT ${environment})
endfunction()

# halvet_component(<name> [DEPS <targets...>] [TEST_DEPS <targets...>]
#                  [TEST_TIME_LIMIT <seconds>] [TEST_TIMEOUT <seconds>]
#                  [TEST_PROCESSORS <n>])
# One static library from src/** of the calling folder, src/ as its include
# root; its tests (tests/*.cpp, one executable) when the folder has them.
function(halvet_component name)
    cmake_parse_arguments(A "" "TEST_TIME_LIMIT;TEST_TIMEOUT;TEST_PROCESSORS" "DEPS;TEST_DEPS" ${ARGN})
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/src/*.c
        ${CMAKE_CURRENT_SOURCE_DIR}/src/*.h
        ${CMAKE_CURRENT_SOURCE_DIR}/src/*.qrc)
    if(NOT srcs)
        # A component folder laid out ahead of its code.
        return()
    endif()
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC Qt6::Core ${A_DEPS})
    halvet_target_defaults(${name})
    if(HALVET_UNITY_LIBRARIES)
        set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    endif()

    file(GLOB test_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
    if(HALVET_TESTS AND test_srcs)
        add_executable(${name}_tests ${test_srcs})
        target_include_directories(${name}_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
        target_link_libraries(${name}_tests PRIVATE ${name} halvet_gtest_main ${A_TEST_DEPS})
        target_compile_definitions(${name}_tests PRIVATE
            HALVET_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests"
            HALVET_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
        halvet_target_defaults(${name}_tests TESTS)
        if(HALVET_UNITY_TESTS)
            # Test sources share most of their headers and instantiate the
            # same templates: compiled in batches, each is parsed and
            # instrumented once per batch instead of once per file.
            set_target_properties(${name}_tests PROPERTIES
                UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
        endif()
        halvet_add_unit_test(${name}_tests TIME_LIMIT ${A_TEST_TIME_LIMIT} TIMEOUT ${A_TEST_TIMEOUT}
            PROCESSORS ${A_TEST_PROCESSORS})
    endif()
endfunction()

# halvet_fuzzer(<name> SOURCE <file> DEPS <targets...> [CORPUS <dir>] [RUNS <n>])
# A libFuzzer target (clang builds only) and a ctest entry that runs it over
# its seed corpus and then for a bounded number of generated inputs.
function(halvet_fuzzer name)
    cmake_parse_arguments(A "" "SOURCE;CORPUS;RUNS" "DEPS" ${ARGN})
    if(NOT HALVET_FUZZ_ENABLED)
        return()
    endif()
    if(NOT A_RUNS)
        set(A_RUNS 20000)
    endif()
    add_executable(${name} ${A_SOURCE})
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/test_support)
    target_link_libraries(${name} PRIVATE ${A_DEPS})
    halvet_target_defaults(${name} FUZZER)
    set(corpus_args)
    if(A_CORPUS)
        # libFuzzer writes new inputs into the first corpus folder: give it a
        # scratch folder first so the seeds in the repository stay as they are.
        set(corpus_args ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus ${A_CORPUS})
        file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
    endif()
    add_test(NAME ${name} COMMAND ${name} -runs=${A_RUNS} -max_total_time=20
             -rss_limit_mb=2048 -timeout=10 -print_final_stats=0 ${corpus_args})
    # The run stops itself after 20 s of generated inputs; loading the seeds
    # and a slow machine get the rest. A hang in one input ends it sooner:
    # libFuzzer's own -timeout (1200 s by default) is cut to 10 s.
    set_property(TEST ${name} PROPERTY TIMEOUT 120)
endfunction()

# halvet_tsan_test(<name> SOURCES <files...> [INCLUDES <dirs...>] [DEPS <targets...>])
# A test executable built with ThreadSanitizer from the given sources (not
# from the component's ASan-built library, the two sanitizers do not mix) and
# registered with ctest. For the code whose point is to be shared by threads.
function(halvet_tsan_test name)
    cmake_parse_arguments(A "" "" "SOURCES;INCLUDES;DEPS" ${ARGN})
    if(NOT HALVET_TESTS)
        return()
    endif()
    add_executable(${name} ${A_SOURCES} ${CMAKE_SOURCE_DIR}/cmake/test_main.cpp
        ${CMAKE_SOURCE_DIR}/cmake/test_support/TestTimeLimit.cpp)
    target_include_directories(${name} PRIVATE ${A_INCLUDES} ${CMAKE_SOURCE_DIR}/cmake/test_support)
    target_link_libraries(${name} PRIVATE Qt6::Core GTest::gtest GTest::gmock ${A_DEPS})
    halvet_target_defaults(${name} NO_SANITIZE NO_PCH)
    halvet_sanitize(${name} -fsanitize=thread -fno-omit-frame-pointer)
    halvet_add_unit_test(${name})
    set_property(TEST ${name} APPEND PROPERTY
        ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=${CMAKE_SOURCE_DIR}/cmake/tsan.supp")
endfunction()
