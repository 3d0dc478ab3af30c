#!/bin/sh
# Runs the Clean room's scan and clean over a generated home of 100,000 junk files (1,000
# folders of 100 under the junk category roots) with the event-loop watch on, and prints
# the longest gap of the main event loop (the bar is 50 ms). The room runs in its own
# window on a virtual X display of 1440 by 900 (xvfb-run), where the scene graph renders
# on its own thread as in the application (without xvfb-run: the offscreen platform,
# whose software renderer draws on the main thread and adds its frames to the gaps);
# every gap over the threshold is listed with the event deliveries that filled it. The
# home's cache folder starts empty, so software OpenGL's shader cache is cold, as at the
# first start of Brimvel on a machine (the worst case).
#
#   bench/stall_scan.sh [build folder] [threshold ms]
#
# The home, its Trash and its settings are made in $TMPDIR (or /tmp) and removed after.
set -eu

build=${1:-build}
threshold=${2:-50}
stall="$build/bench/brimvel-stall"
generator="$build/bench/brimvel-clean"
for tool in "$stall" "$generator"; do
    [ -x "$tool" ] || { echo "no $tool (build first)" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/brimvel-stall.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
home="$work/home"
mkdir -p "$home/.config" "$home/.local/share" "$home/.cache" "$work/tmp"

echo "generating 100,000 files in 1,000 folders under $home" >&2
"$generator" generate "$home" 1000 100

out="$work/out.txt"
log="$work/gaps.txt"
env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    XDG_CACHE_HOME="$home/.cache" TMPDIR="$work/tmp" \
    BRIMVEL_DEFAULTS_FILE="$home/.config/brimvel/defaults.json" \
    sh -c 'if command -v xvfb-run >/dev/null; then
               exec xvfb-run -a -s "-screen 0 1440x900x24" "$@"
           else
               QT_QPA_PLATFORM=offscreen exec "$@"
           fi' sh "$stall" "$threshold" >"$out" 2>"$log" || { cat "$log" >&2; exit 1; }

grep '^event-loop gap' "$log" >&2 || true
awk -F '\t' -v bar="$threshold" '
    $1 == "scan" { printf "scan:   %6d ms, %d items found\n", $2, $3 }
    $1 == "clean" { printf "clean:  %6d ms, %d items ticked (the rescan after it included)\n", $2, $3 }
    $1 == "longest gap" { gap = $2; printf "longest event-loop gap: %d ms (%d over %d ms; bar: %d ms)\n", $2, $3, bar, bar }
    END { exit (gap != "" && gap <= bar) ? 0 : 1 }' "$out"
