#!/bin/sh
# The application's first frame on an X server that draws with OpenGL, as a desktop without
# a graphics card does (Xvfb with GLX: Mesa's llvmpipe turns every shader into machine
# code on the processor): from the application's exec until the X server reports the first
# drawing on its window (brimvel-first-frame), after which it is ended. Run as root, it
# starts the application as the user nobody (AS=root: as root itself), so that a build that
# gave the application its own group starts it set-group-ID, sealed, as installed: no shader
# cache of Qt's or of the driver's then answers. Each start has a fresh home, as a first
# start has; with OTHER_HOME=kept the second application keeps one home over all its starts
# (made once, filled by the warm-up starts), as a start that finds the caches it filled
# before. With a second application (another build's), both run in turn, A B A B, through
# brimvel-ab, and the wall time of A may be at most BAR (default 1.0) times B's; with one,
# A runs against itself.
#
#   bench/first_frame.sh [build/Brimvel/brimvel] [other-build/Brimvel/brimvel]
#
# RUNS (default 10) pairs after two warm-up starts of each; the screen is SCREEN (default
# 1440x900), the application's window its default size in the middle. Every start draws on
# one X server of the bench's own (tests/support/on-virtual-display.sh).
set -eu

if [ "${1:-}" = "--once" ]; then
    # One start on $DISPLAY: `--once TOOL APP fresh|KEPT-HOME`.
    tool=$2 app=$3 home=$4
    work=$(mktemp -d "${TMPDIR:-/tmp}/brimvel-frame.XXXXXX")
    chmod 755 "$work"
    if [ "$home" = fresh ]; then
        home="$work/home"
        mkdir -m 700 "$home"
    fi
    as=""
    if [ "$(id -u)" -eq 0 ] && [ "${AS:-nobody}" != root ]; then
        chown 65534:65534 "$home"
        as="setpriv --reuid=65534 --regid=65534 --clear-groups --"
    fi
    status=0
    # The caches in the home's cache folder, where Mesa would keep them for a user whose
    # home it is (it reads the user database's home, not HOME, when XDG_CACHE_HOME is unset).
    # Each start has a session bus of its user's own that ends with it, as a desktop session
    # has one: with none, the bus library would start one through the display for every start
    # and leave it running.
    env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_STATE_HOME -u BRIMVEL_DEFAULTS_FILE \
        -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY -u XAUTHORITY -u MESA_SHADER_CACHE_DIR \
        -u DBUS_SESSION_BUS_ADDRESS \
        HOME="$home" XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home" \
        $as dbus-run-session -- "$tool" --timeout 120 -- "$app" || status=$?
    rm -rf "$work"
    exit "$status"
fi

app=${1:-build/Brimvel/brimvel}
other=${2:-$app}
ab=${AB:-build/bench/brimvel-ab}
tool=${TOOL:-build/bench/brimvel-first-frame}
runs=${RUNS:-10}
bar=${BAR:-1.0}
top=$(cd "$(dirname "$0")/.." && pwd)
here="$top/bench/$(basename "$0")"
command -v dbus-run-session >/dev/null || { echo "missing dbus-run-session (package dbus-daemon)" >&2; exit 2; }
for program in "$app" "$other" "$ab" "$tool"; do
    [ -x "$program" ] || { echo "missing $program: build first" >&2; exit 2; }
done
absolute() { case "$1" in /*) echo "$1" ;; *) echo "$PWD/$1" ;; esac; }
app=$(absolute "$app") other=$(absolute "$other") tool=$(absolute "$tool")

otherHome=fresh
work=""
if [ "${OTHER_HOME:-fresh}" = kept ]; then
    work=$(mktemp -d "${TMPDIR:-/tmp}/brimvel-frames.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    trap 'exit 1' INT TERM
    chmod 755 "$work"
    otherHome="$work/kept-home"
    mkdir -m 700 "$otherHome"
fi
echo "first frame on a ${SCREEN:-1440x900} screen, $(if [ "$(id -u)" -eq 0 ] && [ "${AS:-nobody}" != root ]; then echo "started as nobody"; else echo "started as $(id -un)"; fi); B's home: $otherHome"
BRIMVEL_TEST_SCREEN=${SCREEN:-1440x900} "$top/tests/support/on-virtual-display.sh" \
    "$ab" --runs "$runs" --warmup 2 --label-a "$app" --label-b "$other" --bar-wall "$bar" \
    -- "$here" --once "$tool" "$app" fresh \
    --vs "$here" --once "$tool" "$other" "$otherHome"
