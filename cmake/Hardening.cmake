# SPDX-License-Identifier: GPL-3.0-or-later
# Release builds are hardened as Debian builds its packages: the flags
# dpkg-buildflags gives with every hardening feature on (fortified C library
# calls, stack protector, format checks, read-only relocations bound at start,
# position-independent executables). The build type still decides optimisation
# and debugging information. The sanitizer and fuzz builds bring their own
# checks, which the fortified calls would get in the way of.
option(PADWICK_HARDENING "Build release builds with Debian's hardening flags (dpkg-buildflags)" ON)
find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(PADWICK_HARDENING AND NOT PADWICK_SANITIZE AND NOT PADWICK_FUZZ
   AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
    if(NOT DPKG_BUILDFLAGS)
        message(WARNING "dpkg-buildflags not found (package dpkg-dev): the build is not hardened")
        return()
    endif()
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
        execute_process(
            COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                    ${DPKG_BUILDFLAGS} --get ${kind}
            OUTPUT_VARIABLE flags
            OUTPUT_STRIP_TRAILING_WHITESPACE
            COMMAND_ERROR_IS_FATAL ANY)
        separate_arguments(flags UNIX_COMMAND "${flags}")
        list(FILTER flags EXCLUDE REGEX "^(-O.*|-g.*|-ffile-prefix-map=.*)$")
        if(kind STREQUAL "LDFLAGS")
            add_link_options(${flags})
        else()
            add_compile_options(${flags})
        endif()
        message(STATUS "Hardening ${kind}: ${flags}")
    endforeach()
endif()
