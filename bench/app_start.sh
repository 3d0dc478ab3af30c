#!/bin/sh
# The application's start, from its exec until its main window shows: Brimvel started as a
# user (the user nobody when run as root, as the desktop starts it: set-group-ID to its own
# group where the build gave it that, the loader in its secure mode), on an X server of the
# bench's own (tests/support/on-virtual-display.sh: a start with its group shows itself only
# on the session's display), with a fresh home each time; "shown" is the X server's report
# that the program mapped its first window (brimvel-first-frame --mapped), before it draws
# on it. With a second application (another build's), both run in turn, A B A B, through
# brimvel-ab, and the wall time of A may be at most BAR (default 1.1) times B's; with one, A
# runs against itself. AS=root starts it as root itself, as an administrator's session does.
#
#   bench/app_start.sh [build/Brimvel/brimvel] [other-build/Brimvel/brimvel]
#
# RUNS (default 20) pairs after two warm-up runs.
set -eu

if [ "${1:-}" = "--once" ]; then
    # One start on $DISPLAY: `--once TOOL APP`, the application in a fresh home, ended once
    # its window shows.
    tool=$2 app=$3
    work=$(mktemp -d "${TMPDIR:-/tmp}/brimvel-start.XXXXXX")
    chmod 755 "$work"
    mkdir -m 700 "$work/home"
    as=""
    if [ "$(id -u)" -eq 0 ] && [ "${AS:-nobody}" != root ]; then
        chown 65534:65534 "$work/home"
        as="setpriv --reuid=65534 --regid=65534 --clear-groups --"
    fi
    status=0
    # A session bus named that is not there: none is started for the start through the display.
    env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u BRIMVEL_DEFAULTS_FILE \
        -u WAYLAND_DISPLAY -u XAUTHORITY \
        HOME="$work/home" XDG_RUNTIME_DIR="$work/home" QT_QPA_PLATFORM=xcb \
        DBUS_SESSION_BUS_ADDRESS="unix:path=$work/home/no-bus" \
        $as "$tool" --mapped --timeout 120 -- "$app" >/dev/null || status=$?
    rm -rf "$work"
    exit "$status"
fi

app=${1:-build/Brimvel/brimvel}
other=${2:-$app}
ab=${AB:-build/bench/brimvel-ab}
tool=${TOOL:-build/bench/brimvel-first-frame}
runs=${RUNS:-20}
bar=${BAR:-1.1}
top=$(cd "$(dirname "$0")/.." && pwd)
here="$top/bench/$(basename "$0")"
for program in "$app" "$other" "$ab" "$tool"; do
    [ -x "$program" ] || { echo "missing $program: build first" >&2; exit 2; }
done
absolute() { case "$1" in /*) echo "$1" ;; *) echo "$PWD/$1" ;; esac; }
app=$(absolute "$app") other=$(absolute "$other") tool=$(absolute "$tool")
exec "$top/tests/support/on-virtual-display.sh" \
    "$ab" --runs "$runs" --warmup 2 --label-a "$app" --label-b "$other" --bar-wall "$bar" \
    -- "$here" --once "$tool" "$app" --vs "$here" --once "$tool" "$other"
