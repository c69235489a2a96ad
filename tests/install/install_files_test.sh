#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a temporary prefix and checks what lands there: the
# two programs side by side, the desktop entries and AppStream metadata (as
# their validators see them), the icon at every size. Then starts the
# installed Padwick on an index holding one reminder an hour ahead and checks
# that it hands the installed Chimer to the scheduler, then the installed
# Chimer on a due reminder; each window's X class is the one its desktop entry
# names. Runs in an X server (xvfb-run).
# Usage: install_files_test.sh BUILD_FOLDER. Changes nothing outside a
# temporary folder (cmake --install writes its manifest into the build folder).
set -euo pipefail
build=$1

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

for tool in desktop-file-validate appstreamcli; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup.sh installs it)"
done

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" ||
    { cat "$work/install.log" >&2; fail "cmake --install failed"; }

# 1. The files.
id=org.padwick.Padwick
expected=(
    bin/padwick
    bin/chimer
    share/applications/$id.desktop
    share/applications/org.padwick.Chimer.desktop
    share/metainfo/$id.metainfo.xml
    share/icons/hicolor/scalable/apps/$id.svg
    share/man/man1/padwick.1.gz
    share/doc/padwick/copyright
    share/doc/padwick/changelog.gz
    share/doc/padwick/README.md
    share/man/man1/chimer.1.gz
    libexec/padwick/padwick-thumbnailer
    share/mime/packages/padwick.xml
    share/thumbnailers/padwick.thumbnailer
    share/padwick/translations/padwick_de.qm
)
for size in 16 22 24 32 48 64 128 256; do
    expected+=("share/icons/hicolor/${size}x$size/apps/$id.png")
done
for file in "${expected[@]}"; do
    [ -f "$prefix/$file" ] || fail "$file is not installed"
done
[ -x "$prefix/bin/padwick" ] && [ -x "$prefix/bin/chimer" ] || fail "the programs are not executable"
unexpected=$(cd "$prefix" && find . -type f | sed 's|^\./||' | sort |
    grep -vxF -f <(printf '%s\n' "${expected[@]}") || true)
[ -z "$unexpected" ] || fail "unexpected files installed: $unexpected"

# Each PNG is as large as the folder it is in says.
for size in 16 22 24 32 48 64 128 256; do
    read -r width height < <(python3 - "$prefix/share/icons/hicolor/${size}x$size/apps/$id.png" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
assert data[:8] == b"\x89PNG\r\n\x1a\n" and data[12:16] == b"IHDR", "not a PNG"
print(int.from_bytes(data[16:20], "big"), int.from_bytes(data[20:24], "big"))
PY
)
    [ "$width $height" = "$size $size" ] || fail "the ${size}x$size icon is ${width}x$height"
done

# 2. The entries and the metadata, as the desktop's own validators see them.
desktop-file-validate "$prefix/share/applications/$id.desktop" \
    "$prefix/share/applications/org.padwick.Chimer.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" || fail "appstreamcli validate"
# The tree as a whole: the metadata's launchable and its desktop entry agree.
appstreamcli validate-tree --no-net "$prefix" || fail "appstreamcli validate-tree"
entry() { grep -x "$2=.*" "$prefix/share/applications/$1.desktop" | cut -d= -f2-; }
[ "$(entry $id Exec)" = padwick ] || fail "Padwick's entry starts '$(entry $id Exec)'"
[ "$(entry $id Icon)" = $id ] || fail "Padwick's entry shows icon '$(entry $id Icon)'"
[ "$(entry org.padwick.Chimer Exec)" = chimer ] || fail "Chimer's entry starts '$(entry org.padwick.Chimer Exec)'"
[ "$(entry org.padwick.Chimer NoDisplay)" = true ] || fail "the launcher lists Chimer"
grep -qF "<launchable type=\"desktop-id\">$id.desktop</launchable>" \
    "$prefix/share/metainfo/$id.metainfo.xml" || fail "the metadata does not launch $id.desktop"

# The page type: a page file is told by its header, whatever its name, once
# the type is in a MIME database; the thumbnailer entry runs the installed
# thumbnailer, which needs no display.
if command -v update-mime-database >/dev/null; then
    mkdir -p "$work/mime/packages"
    cp "$prefix/share/mime/packages/padwick.xml" "$work/mime/packages/"
    update-mime-database "$work/mime" || fail "update-mime-database refused the page type"
    [ -f "$work/mime/application/x-padwick-page.xml" ] && grep -q 'b1\.00' "$work/mime/magic" ||
        fail "the MIME database has no page type with its header"
fi
thumbnailer=$(grep -x 'Exec=.*' "$prefix/share/thumbnailers/padwick.thumbnailer" | cut -d= -f2-)
[ "$thumbnailer" = "$prefix/libexec/padwick/padwick-thumbnailer -s %s %i %o" ] ||
    fail "the thumbnailer entry runs '$thumbnailer'"
printf 'b1.00\0\1\0\0\0\1\0\0\0\0\0\377' >"$work/page.dat"
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
    "$prefix/libexec/padwick/padwick-thumbnailer" -s 128 "$work/page.dat" "$work/page.png" ||
    fail "the installed thumbnailer failed"
[ "$(head -c 8 "$work/page.png" | od -An -c | tr -d ' ')" = '211PNG\r\n032\n' ] ||
    fail "the thumbnailer wrote no PNG"

# 3. The installed Padwick schedules the installed Chimer. The scheduler is a
# stand-in "at" earlier on PATH that keeps what it is given; no systemd user
# manager is found under the fresh runtime folder, and the stand-in "pgrep"
# answers that atd runs.
fake=$work/fake-bin
mkdir -p "$fake" "$work/jobs" "$work/runtime"
chmod 700 "$work/runtime"
cat >"$fake/at" <<FAKE
#!/bin/sh
n=\$(ls "$work/jobs" | wc -l)
printf '%s\n' "\$*" >"$work/jobs/\$n.args"
cat >"$work/jobs/\$n.job"
FAKE
printf '#!/bin/sh\nexit 0\n' >"$fake/atq"
printf '#!/bin/sh\nexit 0\n' >"$fake/atrm"
printf '#!/bin/sh\nexit 0\n' >"$fake/pgrep"
chmod +x "$fake"/*

home=$work/home
notes="$home/Documents/Scriva Doc"
mkdir -p "$notes"
due=$((($(date +%s) / 60 + 60) * 60))
stamp=$(date -d "@$due" "+%Y-%m-%d %H:%M:00")
python3 - "$notes/note.info" "$stamp" <<'PY'
import sys
path, when = sys.argv[1:3]
line = f"1 {when} {when}\n"
assert len(line) == 42
open(path, "wb").write((1).to_bytes(4, "little") + b"\n" + line.encode())
PY

# Padwick registers the reminder as it starts, and again as it writes the
# index on closing.
(
    cd "$work"
    export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_RUNTIME_DIR=$work/runtime
    export PATH=$fake:$PATH QT_QPA_PLATFORM=xcb
    unset XDG_DOCUMENTS_DIR DBUS_SESSION_BUS_ADDRESS
    exec "$prefix/bin/padwick" 2>"$work/padwick.log"
) &
padwick_pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name "Scriva 2005 Pro" | head -n1) || true
[ -n "$window" ] || { cat "$work/padwick.log" >&2; fail "no Padwick window"; }
# Padwick, after the key that closes it, ends within ten seconds.
padwick_ends() {
    for _ in $(seq 1 100); do
        kill -0 "$padwick_pid" 2>/dev/null || return 0
        sleep 0.1
    done
    fail "Padwick did not end"
}
# Task bars match a window to its launcher entry by its X class.
window_class() { xprop -id "$1" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = ".*", "\(.*\)"$/\1/p'; }
[ "$(window_class "$window")" = "$(entry $id StartupWMClass)" ] ||
    fail "Padwick's window class '$(window_class "$window")' is not its entry's StartupWMClass '$(entry $id StartupWMClass)'"
xdotool key Escape
padwick_ends
status=0
wait "$padwick_pid" || status=$?
padwick_pid=
[ "$status" -eq 0 ] || { cat "$work/padwick.log" >&2; fail "Padwick's exit status $status"; }
jobs=$(ls "$work"/jobs/*.job 2>/dev/null | wc -l)
[ "$jobs" -eq 2 ] || { cat "$work/padwick.log" >&2; fail "$jobs registrations, not one at start and one at close"; }

minute=$(date -d "@$due" "+%Y%m%d%H%M")
for args in "$work"/jobs/*.args; do
    job=${args%.args}.job
    grep -qE -- "-t $minute\$" "$args" || fail "scheduled '$(cat "$args")', not for $stamp"
    grep -qxF "exec '$prefix/bin/chimer'" "$job" ||
        fail "the job does not start the installed Chimer: $(cat "$job")"
done

# 4. The installed Chimer, started on a reminder that is due, shows it in a
# window whose class is the one its entry names; a termination signal ends it.
past=$((($(date +%s) / 60 - 1) * 60))
python3 - "$notes/note.info" "$(date -d "@$past" "+%Y-%m-%d %H:%M:00")" <<'PY'
import sys
path, when = sys.argv[1:3]
line = f"1 {when} {when}\n"
assert len(line) == 42
open(path, "wb").write((1).to_bytes(4, "little") + b"\n" + line.encode())
PY
(
    cd "$work"
    export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_RUNTIME_DIR=$work/runtime
    export PATH=$fake:$PATH QT_QPA_PLATFORM=xcb
    unset XDG_DOCUMENTS_DIR DBUS_SESSION_BUS_ADDRESS
    exec "$prefix/bin/chimer" 2>"$work/chimer.log"
) &
padwick_pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name "^Chimer$" | head -n1) || true
[ -n "$window" ] || { cat "$work/chimer.log" >&2; fail "no Chimer window"; }
[ "$(window_class "$window")" = "$(entry org.padwick.Chimer StartupWMClass)" ] ||
    fail "Chimer's window class '$(window_class "$window")' is not its entry's StartupWMClass '$(entry org.padwick.Chimer StartupWMClass)'"
kill -TERM "$padwick_pid"
for _ in $(seq 1 100); do
    kill -0 "$padwick_pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$padwick_pid" 2>/dev/null && fail "Chimer did not end"
padwick_pid=

# 5. In a German locale the installed Padwick finds its installed German
# translation (the build folder's is out of its reach): the menu's "About"
# (F1) opens "Über", and Escape closes it and then the program.
(
    cd "$work"
    export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_RUNTIME_DIR=$work/runtime
    export PATH=$fake:$PATH QT_QPA_PLATFORM=xcb LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8
    unset XDG_DOCUMENTS_DIR DBUS_SESSION_BUS_ADDRESS LANGUAGE
    exec "$prefix/bin/padwick" 2>"$work/padwick-de.log"
) &
padwick_pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name "Scriva 2005 Pro" | head -n1) || true
[ -n "$window" ] || { cat "$work/padwick-de.log" >&2; fail "no Padwick window in German"; }
# No window manager gives it the focus, which the menu's keys need.
xdotool windowfocus --sync "$window"
xdotool key F1
about=$(timeout 30 xdotool search --sync --onlyvisible --name "^Über$" | head -n1) || true
[ -n "$about" ] || { cat "$work/padwick-de.log" >&2; fail "no German about box"; }
xdotool key Escape
sleep 0.5
xdotool key Escape
padwick_ends
padwick_pid=

echo "install: 1 passed, 0 failed"
