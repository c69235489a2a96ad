#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package from the build folder into a temporary folder,
# checks its contents and declared dependencies, runs lintian on it (no
# error, no warning), unpacks it and starts the unpacked Padwick in the X
# server this runs in (xvfb-run), checking that its window appears with the
# packaged icon, then closes it.
# Usage: package_test.sh BUILD_FOLDER CPACK. Changes nothing outside a
# temporary folder (cpack writes its install manifest into the build folder).
set -euo pipefail
build=$1
cpack=$2

work=$(mktemp -d)
padwick_pid=
cleanup() {
    [ -n "$padwick_pid" ] && kill -9 "$padwick_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack failed"; }
debs=("$work"/package/padwick_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "not one package: ${debs[*]}"
deb=${debs[0]}

# 1. Declared: name, version, and the run-time dependencies, both those named
# and those dpkg-shlibdeps found (libc6, libstdc++6).
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = padwick ] || fail "package named '$(field Package)'"
[ "$(field Version)" = 0.1 ] || fail "version '$(field Version)'"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "architecture '$(field Architecture)'"
depends=$(field Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//')
for package in libqt6core6 libqt6gui6 libqt6widgets6 libqt6dbus6 qt6-qpa-plugins \
    libcanberra0 libc6 libstdc++6; do
    printf '%s\n' "$depends" | grep -qx "$package" || fail "does not depend on $package: $(field Depends)"
done
# Nothing in it uses QtNetwork.
! printf '%s\n' "$depends" | grep -qx libqt6network6 || fail "depends on libqt6network6: $(field Depends)"
# A scheduler for the reminders, without forcing "at" (and the mail server it
# recommends) onto a system with systemd.
field Depends | tr ',' '\n' | sed 's/^ *//; s/ *$//' | grep -qx 'systemd | at' ||
    fail "does not depend on 'systemd | at': $(field Depends)"
! printf '%s\n' "$depends" | grep -qx at || fail "depends on at outright: $(field Depends)"
# No maintainer scripts: nothing is written outside the package's files.
info=$(dpkg-deb -I "$deb")
for script in preinst postinst prerm postrm; do
    ! printf '%s\n' "$info" | grep -qw "$script" || fail "the package has a $script script"
done

# 2. The contents: under /usr only, owned by root, the programs side by side.
contents=$(dpkg-deb -c "$deb")
files=$(printf '%s\n' "$contents" | awk '$1 !~ /^d/ { print $6 }' | sort)
id=org.padwick.Padwick
expected="./usr/bin/chimer
./usr/bin/padwick
./usr/share/applications/$id.desktop
./usr/share/applications/org.padwick.Chimer.desktop"
for size in 128 16 22 24 256 32 48 64; do
    expected+=$'\n'"./usr/share/icons/hicolor/${size}x$size/apps/$id.png"
done
expected+=$'\n'"./usr/share/icons/hicolor/scalable/apps/$id.svg"
expected+=$'\n'"./usr/share/metainfo/$id.metainfo.xml"
expected+=$'\n'"./usr/share/doc/padwick/README.md"
expected+=$'\n'"./usr/share/doc/padwick/changelog.gz"
expected+=$'\n'"./usr/share/doc/padwick/copyright"
expected+=$'\n'"./usr/share/man/man1/chimer.1.gz"
expected+=$'\n'"./usr/share/man/man1/padwick.1.gz"
expected+=$'\n'"./usr/libexec/padwick/padwick-thumbnailer"
expected+=$'\n'"./usr/share/mime/packages/padwick.xml"
expected+=$'\n'"./usr/share/thumbnailers/padwick.thumbnailer"
expected+=$'\n'"./usr/share/padwick/translations/padwick_de.qm"
[ "$files" = "$(printf '%s\n' "$expected" | sort)" ] || fail "contents differ:
$(diff <(printf '%s\n' "$expected" | sort) <(printf '%s\n' "$files") || true)"
! printf '%s\n' "$contents" | awk '{ print $2 }' | grep -vqx 'root/root' || fail "files not owned by root"

# 3. Debian's own checker finds no error and no warning. Tags that cannot be
# fixed in a package made by cpack would be allowed here, each with its
# reason; there are none.
command -v lintian >/dev/null || fail "lintian is missing (scripts/setup.sh installs it)"
allowed=()
lintian --tag-display-limit 0 --fail-on none "$deb" >"$work/lintian.log" 2>&1 ||
    { cat "$work/lintian.log" >&2; fail "lintian did not run"; }
tags=$(grep -E '^[EW]: ' "$work/lintian.log" || true)
for tag in "${allowed[@]}"; do
    tags=$(printf '%s\n' "$tags" | grep -vE "^[EW]: [^ ]+: $tag( |$)" || true)
done
[ -z "$tags" ] || fail "lintian:
$tags"

# 4. Unpacked, the changelog's latest entry is this version, the programs are
# stripped, side by side, and Padwick starts.
dpkg-deb -x "$deb" "$work/root"
zcat "$work/root/usr/share/doc/padwick/changelog.gz" >"$work/changelog"
[ "$(dpkg-parsechangelog -l "$work/changelog" -S Version)" = "$(field Version)" ] ||
    fail "the changelog's latest version is $(dpkg-parsechangelog -l "$work/changelog" -S Version), not $(field Version)"
padwick=$work/root/usr/bin/padwick
[ -x "$padwick" ] && [ -x "$work/root/usr/bin/chimer" ] || fail "the programs are not executable"
! readelf -S "$padwick" | grep -q '\.debug_info' || fail "padwick is not stripped"

home=$work/home
mkdir -p "$home" "$work/runtime"
chmod 700 "$work/runtime"
(
    export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=xcb
    unset XDG_DOCUMENTS_DIR DBUS_SESSION_BUS_ADDRESS
    exec "$padwick" 2>"$work/padwick.log"
) &
padwick_pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name "Scriva 2005 Pro" | head -n1) || true
[ -n "$window" ] || { cat "$work/padwick.log" >&2; fail "no Padwick window"; }

# The window's 32-pixel icon is the packaged one, pixel for pixel.
xprop -id "$window" -notype -f _NET_WM_ICON 32c '=$0+\n' _NET_WM_ICON >"$work/wm-icon.txt"
python3 - "$work/wm-icon.txt" "$work/root/usr/share/icons/hicolor/32x32/apps/$id.png" <<'PY' ||
import sys, zlib

numbers = [int(n) for n in open(sys.argv[1]).read().split("=", 1)[1].replace(",", " ").split()]
icons = {}
while len(numbers) >= 2:
    w, h = numbers[0], numbers[1]
    icons[(w, h)] = numbers[2:2 + w * h]
    numbers = numbers[2 + w * h:]
shown = icons.get((32, 32))
assert shown, f"no 32x32 window icon among {sorted(icons)}"

data = open(sys.argv[2], "rb").read()
chunks, pos = {}, 8
while pos < len(data):
    length = int.from_bytes(data[pos:pos + 4], "big")
    kind = data[pos + 4:pos + 8]
    chunks.setdefault(kind, b"")
    chunks[kind] += data[pos + 8:pos + 8 + length]
    pos += 12 + length
width, height = int.from_bytes(chunks[b"IHDR"][:4], "big"), int.from_bytes(chunks[b"IHDR"][4:8], "big")
depth, colour_type, interlace = chunks[b"IHDR"][8], chunks[b"IHDR"][9], chunks[b"IHDR"][12]
assert (depth, colour_type, interlace) == (8, 6, 0), (depth, colour_type, interlace)
raw = zlib.decompress(chunks[b"IDAT"])
stride, rows, previous = width * 4, [], bytearray(width * 4)
for y in range(height):
    kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    for x in range(stride):
        a = line[x - 4] if x >= 4 else 0
        b = previous[x]
        c = previous[x - 4] if x >= 4 else 0
        if kind == 1: line[x] = (line[x] + a) & 255
        elif kind == 2: line[x] = (line[x] + b) & 255
        elif kind == 3: line[x] = (line[x] + (a + b) // 2) & 255
        elif kind == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    rows.append(line)
    previous = line
packaged = []
for line in rows:
    for x in range(width):
        r, g, b, alpha = line[4 * x:4 * x + 4]
        packaged.append(0 if alpha == 0 else (alpha << 24) | (r << 16) | (g << 8) | b)
shown = [0 if (p >> 24) == 0 else p for p in shown]
differ = sum(1 for s, p in zip(shown, packaged) if s != p)
assert differ == 0, f"{differ} of the window icon's pixels differ from the packaged icon's"
PY
    fail "the window's icon is not the packaged icon"

xdotool key Escape
for _ in $(seq 1 100); do
    kill -0 "$padwick_pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$padwick_pid" 2>/dev/null && fail "Padwick did not end"
status=0
wait "$padwick_pid" || status=$?
padwick_pid=
[ "$status" -eq 0 ] || { cat "$work/padwick.log" >&2; fail "Padwick's exit status $status"; }

echo "package: 1 passed, 0 failed"
