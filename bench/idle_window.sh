#!/bin/sh
# Starts Brimvel on a virtual X display of 1440 by 900 with a fresh home, its main window
# filling the screen on the room it opens with (the animated backdrop), leaves it alone and
# prints the share of one core the whole process (every thread: the event loop, the
# renderer, Mesa's rasteriser) used over a fixed interval. The bar is 15 %. Ambient
# motion (the backdrop's ribbons, a ready hero's breathing) rests once the window has had
# no input for 10 seconds, so the measurement starts after that.
#
#   bench/idle_window.sh [path/to/brimvel] [seconds]
#
# SETTLE (default 15) is the seconds waited before measuring. The home is made in
# $TMPDIR (or /tmp) and removed after.
set -eu

app=${1:-build/Brimvel/brimvel}
seconds=${2:-20}
settle=${SETTLE:-15}
[ -x "$app" ] || { echo "no application at $app (build first)" >&2; exit 2; }
command -v xvfb-run >/dev/null || { echo "xvfb-run is needed" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/brimvel-idle.XXXXXX")
home="$work/home"
mkdir -p "$home/.config" "$home/.local/share" "$home/.cache" "$work/tmp"
pidfile="$work/pid"
runner=
cleanup() {
    if [ -s "$pidfile" ]; then kill "$(cat "$pidfile")" 2>/dev/null || true; fi
    if [ -n "$runner" ]; then wait "$runner" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    XDG_CACHE_HOME="$home/.cache" TMPDIR="$work/tmp" \
    BRIMVEL_DEFAULTS_FILE="$home/.config/brimvel/defaults.json" \
    xvfb-run -a -s "-screen 0 1440x900x24" \
    sh -c 'echo $$ >"$1"; shift; exec "$@" -qwindowgeometry 1440x900+0+0' sh "$pidfile" "$app" \
    >"$work/app.log" 2>&1 &
runner=$!

sleep "$settle"
[ -s "$pidfile" ] || { echo "the application did not start" >&2; exit 1; }
pid=$(cat "$pidfile")
[ -r "/proc/$pid/stat" ] || { echo "the application ended early:" >&2; cat "$work/app.log" >&2; exit 1; }

# utime + stime of every thread, in clock ticks (fields 14 and 15 after the command).
ticks() { sed 's/^.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'; }
hz=$(getconf CLK_TCK)
before=$(ticks "$pid")
start=$(date +%s%N)
sleep "$seconds"
after=$(ticks "$pid")
end=$(date +%s%N)

awk -v b="$before" -v a="$after" -v hz="$hz" -v s="$start" -v e="$end" 'BEGIN {
    share = 100 * ((a - b) / hz) / ((e - s) / 1e9)
    printf "idle window at 1440x900: %.1f %% of one core over %.1f s (bar: 15 %%)\n", share, (e - s) / 1e9
    exit (share < 15) ? 0 : 1
}'
