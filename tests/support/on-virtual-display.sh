#!/bin/sh
# on-virtual-display.sh <program> [arguments...]
# Runs a test program on an X server of its own (Xvfb, on the first free display), where
# Qt Quick draws with OpenGL through Mesa, as on a desktop: the GPU path. Each run has its
# own server, so runs can go side by side. Listing the tests needs no display.
# BRIMVEL_TEST_SCREEN=<width>x<height> sets the server's one screen (1280x1024 when unset).
set -eu

for argument in "$@"; do
    if [ "$argument" = "--gtest_list_tests" ]; then
        QT_QPA_PLATFORM=offscreen exec "$@"
    fi
done

if ! command -v Xvfb >/dev/null 2>&1; then
    echo "on-virtual-display: Xvfb is not installed (package xvfb)" >&2
    exit 1
fi

folder="$(mktemp -d)"
server=""
finish() {
    if [ -n "$server" ]; then
        kill "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
    fi
    rm -rf "$folder"
}
trap finish EXIT
trap 'exit 1' INT TERM

screen="${BRIMVEL_TEST_SCREEN:-1280x1024}"
case "$screen" in
    *[!0-9x]* | x* | *x | *x*x*) screen="" ;;
    *x*) ;;
    *) screen="" ;;
esac
if [ -z "$screen" ]; then
    echo "on-virtual-display: BRIMVEL_TEST_SCREEN is <width>x<height>, not ${BRIMVEL_TEST_SCREEN:-}" >&2
    exit 1
fi
Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp 3>"$folder/display" 2>"$folder/log" &
server=$!
tries=0
while [ ! -s "$folder/display" ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 200 ] || ! kill -0 "$server" 2>/dev/null; then
        echo "on-virtual-display: Xvfb did not start" >&2
        cat "$folder/log" >&2
        exit 1
    fi
    sleep 0.05
done

status=0
DISPLAY=":$(cat "$folder/display")" QT_QPA_PLATFORM=xcb "$@" || status=$?
exit "$status"
