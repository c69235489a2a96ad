# SPDX-License-Identifier: GPL-3.0-or-later
# The date-time type, the run-at-time seam and file errors.
target_sources(platform PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/FileError.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RunAtTimeService.cpp
)

# The system's run-at-time backends, chosen once at start.
target_sources(platform PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/AtdService.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CommandRunner.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ConfigHome.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LocalMinute.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LocalOffsets.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NoRunAtTimeService.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ProcessCommandRunner.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RunAtTimeMinute.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RunAtTimeProgram.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SessionEnvironment.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SessionStartEntry.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SystemRunAtTime.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SystemdTimerService.cpp
)
