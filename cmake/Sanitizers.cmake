# SPDX-License-Identifier: GPL-3.0-or-later
# Instrumented builds.
#
# PADWICK_SANITIZE: everything with AddressSanitizer (and its leak checker) and
# UndefinedBehaviorSanitizer; undefined behaviour ends the program, so it fails
# the test that met it. ctest runs the tests with the options below and the
# leak suppressions of tests/sanitizer/lsan.supp.
#
# PADWICK_FUZZ (clang only): the libraries instrumented for libFuzzer as well,
# and the fuzz targets built (see fuzz/).
if(PADWICK_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "PADWICK_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++-14")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
elseif(PADWICK_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)

    # Tests of a failed allocation ask for more than there is: the allocator
    # answers with a null pointer (and new with std::bad_alloc) as the system
    # one does. The kill test preloads its own small library of the file
    # calls before the programs; the address checker still comes with each
    # executable, so the order of the two does not matter.
    set(asan_options "detect_leaks=1:check_initialization_order=1:allocator_may_return_null=1:verify_asan_link_order=0")
    # Read by ctest before it runs any test; options already in the
    # environment are left as they are.
    set(options_file ${CMAKE_BINARY_DIR}/SanitizerOptions.cmake)
    file(WRITE ${options_file} "\
if(NOT DEFINED ENV{ASAN_OPTIONS})
    set(ENV{ASAN_OPTIONS} \"${asan_options}\")
endif()
if(NOT DEFINED ENV{UBSAN_OPTIONS})
    set(ENV{UBSAN_OPTIONS} \"print_stacktrace=1:halt_on_error=1\")
endif()
if(NOT DEFINED ENV{LSAN_OPTIONS})
    set(ENV{LSAN_OPTIONS} \"suppressions=${PROJECT_SOURCE_DIR}/tests/sanitizer/lsan.supp:print_suppressions=0\")
endif()
")
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY TEST_INCLUDE_FILES ${options_file})
endif()
