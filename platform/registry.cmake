# SPDX-License-Identifier: GPL-3.0-or-later
# The registry stand-in: typed hive files under the user's configuration folder.
target_sources(platform PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/Registry.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RegistryHive.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RegistryHiveFile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RegistryKey.cpp
)
