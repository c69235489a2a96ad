# SPDX-License-Identifier: GPL-3.0-or-later
# Services of the user's desktop session: the alarm sound (libcanberra) and
# waking the display (D-Bus, X11 DPMS). Kept out of `platform`, which needs
# nothing but Qt Core.
find_package(PkgConfig REQUIRED)
pkg_check_modules(CANBERRA REQUIRED IMPORTED_TARGET libcanberra)
pkg_check_modules(XLIBS REQUIRED IMPORTED_TARGET x11 xext)

add_library(platform_desktop STATIC
    ${CMAKE_CURRENT_LIST_DIR}/AlarmSound.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DisplayProbe.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DisplayWake.cpp
)
target_link_libraries(platform_desktop
    PUBLIC platform
    PRIVATE Qt6::Gui Qt6::DBus PkgConfig::CANBERRA PkgConfig::XLIBS)
