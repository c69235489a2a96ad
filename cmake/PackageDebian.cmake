# SPDX-License-Identifier: GPL-3.0-or-later
# A Debian package of the installation (cpack -G DEB), for /usr. No
# maintainer scripts: the icon cache and the desktop database are brought up
# to date by the triggers of hicolor-icon-theme and desktop-file-utils.
set(CPACK_PACKAGE_NAME padwick)
set(CPACK_PACKAGE_VENDOR "Padwick")
set(CPACK_PACKAGE_CONTACT "Padwick developers <padwick@users.noreply.codeberg.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "handwritten notes with reminders")
set(CPACK_PACKAGE_DESCRIPTION "Padwick keeps notes written by hand with a pen, a finger or a mouse,
each a page laid over the screen like a tinted sheet.

A note can carry a reminder: when it is due, the system's scheduler
(systemd user timers, or the at daemon) starts Chimer, which shows the
note, rings, and lets you snooze or dismiss it, even while Padwick is
closed.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps names the libraries the programs link (the Qt 6 libraries,
# libcanberra0, libc6...); named here is what it cannot see: the Qt platform
# plugins, loaded at run time, and a scheduler for the reminders. With
# systemd (Debian's init, which gives each desktop session a user manager)
# reminders are user timers and "at" is never used; only where systemd is
# not installed does apt bring "at", and with it the mail server it
# recommends.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, systemd | at")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "libcanberra-pulse, sound-theme-freedesktop, fonts-dejavu-core, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# cpack installs the build through its "preinstall" target, which would
# otherwise build everything first, the tests included; build, then install
# or package.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

include(CPack)
