#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running need.
# As root it installs what is missing; otherwise it prints the one command to run.
set -euo pipefail

packages=(
    build-essential cmake pkg-config clang-format
    qt6-base-dev qt6-base-dev-tools
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth xdotool x11-utils python3
    desktop-file-utils appstream man-db
    locales
    at procps file dpkg-dev
    poppler-utils
    # scripts/fuzz.sh: clang with libFuzzer and the sanitizers' run-time
    clang-14 libclang-rt-14-dev
    fonts-dejavu-core fonts-liberation2
    libcanberra-dev libx11-dev libxext-dev sound-theme-freedesktop libcanberra-pulse
    libxcb1-dev libxcb-shm0-dev
    # Wayland: the programs' platform plug-in; the end-to-end test's headless
    # desktop, its portals and its keyboard
    qt6-wayland sway swaybg grim pipewire dbus-bin dbus-user-session
    xdg-desktop-portal xdg-desktop-portal-wlr xdg-desktop-portal-gtk wtype
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
# The file-format tests also run in a locale that writes a decimal comma;
# they are skipped, with a note, where it cannot be had.
comma_locale() {
    if [ "$(id -u)" -eq 0 ] && ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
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
