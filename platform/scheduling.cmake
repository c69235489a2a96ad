# The date-time type, the run-at-time seam and file errors.
target_sources(platform PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/FileError.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RunAtTimeService.cpp
)
