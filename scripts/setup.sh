#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages that are needed. "run" (what scripts/run.sh
# asks for): building the two programs and running them. "test", the
# default: that and what the test suite, the benchmarks and the fuzzing need.
# As root it installs what is missing; otherwise it prints the one command to run.
set -euo pipefail
need=${1:-test}
case "$need" in
run | test) ;;
*) echo "usage: $0 [run|test]" >&2; exit 2 ;;
esac

packages=(
    build-essential cmake pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins
    libcanberra-dev libx11-dev libxext-dev libxcb1-dev libxcb-shm0-dev
    # The build renders the program icon from its drawing, and collects and
    # compiles the translations (lupdate and lrelease, and their CMake part).
    librsvg2-bin qt6-l10n-tools qt6-tools-dev
    # At run time: the alarm sound, a font for the texts, the Wayland plug-in.
    sound-theme-freedesktop libcanberra-pulse fonts-dejavu-core qt6-wayland
)
if [ "$need" = test ]; then
    packages+=(
        clang-format
        libgtest-dev libgmock-dev libbenchmark-dev
        xvfb xauth xdotool x11-utils python3
        desktop-file-utils appstream man-db lintian
        locales
        at procps file dpkg-dev
        # The reminder test through a user manager in a private mount
        # namespace (unshare and nsenter are util-linux's)
        systemd util-linux
        poppler-utils
        # scripts/fuzz.sh: clang with libFuzzer and the sanitizers' run-time
        clang-14 libclang-rt-14-dev
        fonts-liberation2
        # Wayland: the end-to-end test's headless desktop, its portals and its
        # keyboard
        sway swaybg grim pipewire dbus-bin dbus-user-session
        xdg-desktop-portal xdg-desktop-portal-wlr xdg-desktop-portal-gtk wtype
        # Two machines sharing the data folder: Syncthing, and its REST API
        syncthing curl jq
    )
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
# The file-format tests also run in a locale that writes a decimal comma;
# they are skipped, with a note, where it cannot be had.
comma_locale() {
    if [ "$need" = test ] && [ "$(id -u)" -eq 0 ] && ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
        localedef -i de_DE -f UTF-8 de_DE.UTF-8 || true
    fi
}
if [ ${#missing[@]} -eq 0 ]; then
    comma_locale
    exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
    comma_locale
else
    echo "Some packages are missing. Run this as root, then try again:" >&2
    echo "    apt-get install -y ${missing[*]}" >&2
    exit 1
fi
