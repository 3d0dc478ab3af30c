#!/bin/sh
# The application's start to its Home room's first scan result: Brimvel started as a user
# (the user nobody when run as root, as app_start.sh starts it), on an X server of the bench's
# own (tests/support/on-virtual-display.sh), in a fresh home each time that holds some junk
# (caches and logs: FOLDERS folders of FILES files each, default 20 and 100, of 4 KB, made
# once and copied into each start's home), timed
# from its exec until its first scan of the home has ended: the scan writes its date into the
# settings file as it ends ("settings.lastScanDate", brimvel-first-frame --file). With a
# second application (another build's), both run in turn, A B A B, through brimvel-ab, and
# the wall time of A may be at most BAR (default 1.05) times B's; with one, A runs against
# itself. AS=root starts it as root itself.
#
#   bench/first_scan.sh [build/Brimvel/brimvel] [other-build/Brimvel/brimvel]
#
# RUNS (default 20) pairs after two warm-up runs.
set -eu

if [ "${1:-}" = "--once" ]; then
    # One start on $DISPLAY: `--once TOOL APP`, the application in a fresh home, ended once
    # its first scan wrote its result.
    tool=$2 app=$3
    work=$(mktemp -d "${TMPDIR:-/tmp}/brimvel-scan.XXXXXX")
    chmod 755 "$work"
    mkdir -m 700 "$work/home"
    cp -a "$JUNK/." "$work/home/"
    as=""
    if [ "$(id -u)" -eq 0 ] && [ "${AS:-nobody}" != root ]; then
        chown -R 65534:65534 "$work/home"
        as="setpriv --reuid=65534 --regid=65534 --clear-groups --"
    fi
    status=0
    # A session bus named that is not there: none is started for the start through the display.
    env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u BRIMVEL_DEFAULTS_FILE \
        -u WAYLAND_DISPLAY -u XAUTHORITY \
        HOME="$work/home" XDG_RUNTIME_DIR="$work/home" QT_QPA_PLATFORM=xcb \
        DBUS_SESSION_BUS_ADDRESS="unix:path=$work/home/no-bus" \
        $as "$tool" --file "$work/home/.config/brimvel/defaults.json" --holds settings.lastScanDate \
        --timeout 120 -- "$app" >/dev/null || status=$?
    rm -rf "$work"
    exit "$status"
fi

app=${1:-build/Brimvel/brimvel}
other=${2:-$app}
ab=${AB:-build/bench/brimvel-ab}
tool=${TOOL:-build/bench/brimvel-first-frame}
runs=${RUNS:-20}
bar=${BAR:-1.05}
top=$(cd "$(dirname "$0")/.." && pwd)
here="$top/bench/$(basename "$0")"
for program in "$app" "$other" "$ab" "$tool"; do
    [ -x "$program" ] || { echo "missing $program: build first" >&2; exit 2; }
done
absolute() { case "$1" in /*) echo "$1" ;; *) echo "$PWD/$1" ;; esac; }
app=$(absolute "$app") other=$(absolute "$other") tool=$(absolute "$tool")

# The junk every start's home gets a copy of, made once.
JUNK=$(mktemp -d "${TMPDIR:-/tmp}/brimvel-scan-junk.XXXXXX")
export JUNK
trap 'rm -rf "$JUNK"' EXIT
folder=0
while [ "$folder" -lt "${FOLDERS:-20}" ]; do
    for kind in "Library/Caches/com.example.app$folder" "Library/Logs/tool$folder"; do
        mkdir -p "$JUNK/$kind"
        file=0
        while [ "$file" -lt "${FILES:-100}" ]; do
            head -c 4096 /dev/zero > "$JUNK/$kind/$file.db"
            file=$((file + 1))
        done
    done
    folder=$((folder + 1))
done
chmod -R go+rX "$JUNK"

"$top/tests/support/on-virtual-display.sh" \
    "$ab" --runs "$runs" --warmup 2 --label-a "$app" --label-b "$other" --bar-wall "$bar" \
    -- "$here" --once "$tool" "$app" --vs "$here" --once "$tool" "$other"
