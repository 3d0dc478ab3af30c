#!/bin/sh
# Times the Clean room's removal of 100,000 junk files (the full category scan's items,
# each moved to the Trash through the shared removal step) against the bare Trash move of
# the same files by brimvel-driver, in one run, alternating A B A B: each round gets a
# freshly generated fake home (1,000 folders of 100 files under the junk roots) and an
# empty Trash. Prints each round's rate in files per second, then the ratio of the best
# rates, clean / driver (bar: at least 0.5).
#
#   bench/clean_vs_trash.sh [path/to/brimvel-clean] [path/to/brimvel-driver]
#
# ROUNDS (default 2) sets how many A B pairs run; FOLDERS and FILES the tree's shape. The
# fake home is made in $TMPDIR (or /tmp) and removed afterwards; HOME and XDG_DATA_HOME
# point into it, so both sides move into the fake home's own Trash.
set -eu

tool=${1:-build/bench/brimvel-clean}
driver=${2:-build/tools/driver/brimvel-driver}
rounds=${ROUNDS:-2}
folders=${FOLDERS:-1000}
files=${FILES:-100}
[ -x "$tool" ] || { echo "no tool at $tool (build first)" >&2; exit 2; }
[ -x "$driver" ] || { echo "no driver at $driver (build first)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/brimvel-removal.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
home="$work/home"
export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$work/config" \
    XDG_CACHE_HOME="$work/cache" XDG_STATE_HOME="$work/state"

now_ns() { date +%s%N; }

fresh_home() {
    rm -rf "$home" "$home.outside"
    mkdir -p "$home/.local/share/Trash/files" "$home/.local/share/Trash/info"
    "$tool" generate "$home" "$folders" "$files" 2>/dev/null
}

# A: the driver on the items the full scan lists, as few processes as the command line allows.
run_driver() {
    fresh_home
    "$tool" list "$home" >"$work/list"
    count=$(wc -l <"$work/list")
    start=$(now_ns)
    xargs -d '\n' -n 4000 "$driver" <"$work/list" >/dev/null 2>&1 || true
    end=$(now_ns)
    left=$(find "$home/Library" "$home/.npm" -type f 2>/dev/null | wc -l)
    echo "$count $((end - start)) $left"
}

# B: the Clean room's removal of the same kind of tree, timed inside the tool (scan excluded).
run_clean() {
    fresh_home
    line=$("$tool" clean "$home")
    count=$(echo "$line" | cut -f1)
    ms=$(echo "$line" | cut -f4)
    left=$(find "$home/Library" "$home/.npm" -type f 2>/dev/null | wc -l)
    echo "$count $((ms * 1000000)) $left"
}

best_driver=0
best_clean=0
i=0
while [ "$i" -lt "$rounds" ]; do
    set -- $(run_driver)
    rate=$(awk -v n="$1" -v ns="$2" 'BEGIN { printf "%.0f", n / (ns / 1e9) }')
    echo "A driver: $1 files in $(awk -v ns="$2" 'BEGIN { printf "%.2f", ns / 1e9 }') s, $rate files/s ($3 left behind)"
    [ "$rate" -gt "$best_driver" ] && best_driver=$rate
    set -- $(run_clean)
    rate=$(awk -v n="$1" -v ns="$2" 'BEGIN { printf "%.0f", n / (ns / 1e9) }')
    echo "B clean:  $1 files in $(awk -v ns="$2" 'BEGIN { printf "%.2f", ns / 1e9 }') s, $rate files/s ($3 left behind)"
    [ "$rate" -gt "$best_clean" ] && best_clean=$rate
    i=$((i + 1))
done

awk -v c="$best_clean" -v d="$best_driver" 'BEGIN {
    ratio = c / d
    printf "best rates: clean %d files/s, driver %d files/s; ratio clean/driver %.2f (bar: at least 0.5)\n", c, d, ratio
    exit ratio >= 0.5 ? 0 : 1
}'
