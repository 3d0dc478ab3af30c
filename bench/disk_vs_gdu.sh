#!/bin/sh
# Times the Disk room's size tree (brimvel-driver tree, the same walk and tree the room
# builds) against gdu (non-interactive, apparent size off, one file system) and du -skx
# on the same trees, in one run:
#   1. a generated tree of $FILES files (default 1,000,000) in folders of 100;
#   2. a real tree of this machine, $REAL (default /usr).
# It prints the three totals side by side (they agree: allocated sizes, hard links
# once, folders' own blocks included, hidden entries included), then runs brimvel A B A B
# against each peer, warm (RUNS times each, default 5, after a warm-up) through
# brimvel-ab, which prints the load of the machine, the medians of wall time, processor
# time and peak memory, the ratios and the entries per processor-second.
#
# Bars: against gdu, wall time at most 0.7 × and peak memory at most 1.0 × gdu's;
# against du -skx, processor time (per entry: both walk the same entries) at most 1.0 ×.
# Exits non-zero when the generated tree misses a bar or the totals disagree.
#
# COLD=1 also times each side cold, best of RUNS with the page cache dropped before
# each run (needs root and a writable /proc/sys/vm/drop_caches; it slows everything
# else on the machine, so it is off by default).
#
#   bench/disk_vs_gdu.sh [path/to/brimvel-driver] [path/to/brimvel-disktree] [path/to/brimvel-ab]
#
# gdu is Debian's package "gdu"; the script installs it with apt-get when it is missing
# (as root). The generated tree is made in $TMPDIR (or /tmp) and removed after.
set -eu

driver=${1:-build/tools/driver/brimvel-driver}
generator=${2:-build/bench/brimvel-disktree}
ab=${3:-build/bench/brimvel-ab}
files=${FILES:-1000000}
real=${REAL:-/usr}
runs=${RUNS:-5}
[ -x "$driver" ] || { echo "no driver at $driver (build first)" >&2; exit 2; }
[ -x "$generator" ] || { echo "no tree generator at $generator (build first)" >&2; exit 2; }
[ -x "$ab" ] || { echo "no brimvel-ab at $ab (build first)" >&2; exit 2; }

. "$(dirname "$0")/timing.sh"
need_gdu

can_drop() {
    [ "$(id -u)" = 0 ] && sync && (echo 3 > /proc/sys/vm/drop_caches) 2>/dev/null
}
drop_caches() { sync; echo 3 > /proc/sys/vm/drop_caches; }

# cold_best <command...>: the best wall time of $runs runs, the page cache dropped before each.
cold_best() {
    best=
    i=0
    while [ "$i" -lt "$runs" ]; do
        drop_caches
        start=$(now_ns)
        "$@" >/dev/null 2>&1
        end=$(now_ns)
        took=$((end - start))
        if [ -z "$best" ] || [ "$took" -lt "$best" ]; then best=$took; fi
        i=$((i + 1))
    done
    echo "$best"
}

brimvel() { "$driver" tree --hidden --top 5 "$1"; }
gdu_run() { gdu -n -p -x --no-prefix "$1"; }
du_run() { du -skx "$1"; }

failed=0

# compare <label> <tree> <with bars: 1 or 0>
compare() {
    label=$1
    tree=$2
    bars=$3
    echo "== $label: $tree"

    # Warm-up, and the totals of the three tools.
    brimvel_out=$(brimvel "$tree")
    brimvel_kib=$(echo "$brimvel_out" | sed -n 's/^du-kib: //p')
    entries=$(echo "$brimvel_out" | sed -n 's/.*entries: \([0-9]*\).*/\1/p')
    gdu_kib=$(( $(gdu -n -p -s -x --no-prefix "$tree" 2>/dev/null | awk '{print $1}') / 1024 ))
    du_kib=$(du_run "$tree" 2>/dev/null | cut -f1)
    echo "totals (KiB): brimvel $brimvel_kib   gdu $gdu_kib   du -skx $du_kib   ($entries entries)"
    if [ "$bars" = 1 ] && { [ "$brimvel_kib" != "$du_kib" ] || [ "$gdu_kib" != "$du_kib" ]; }; then
        echo "totals differ" >&2
        failed=1
    fi
    bytes=$("$driver" tree --hidden --top 0 "$tree" | sed -n 's/.*(\([0-9]*\) bytes per entry).*/\1/p')
    echo "the tree itself: $bytes bytes per entry"

    echo "-- warm, against gdu"
    "$ab" --label-a brimvel --label-b gdu --entries "$entries" --bar-wall 0.7 --bar-mem 1.0 \
        -- "$driver" tree --hidden --top 5 "$tree" --vs gdu -n -p -x --no-prefix "$tree" \
        || { [ "$bars" = 0 ] || failed=1; }
    echo "-- warm, against du -skx"
    "$ab" --label-a brimvel --label-b du --entries "$entries" --bar-cpu 1.0 \
        -- "$driver" tree --hidden --top 5 "$tree" --vs du -skx "$tree" \
        || { [ "$bars" = 0 ] || failed=1; }

    if [ "${COLD:-0}" != 1 ]; then
        echo "cold:  not timed (COLD=1 times it, dropping the page cache)"
    elif can_drop; then
        b_cold=$(cold_best brimvel "$tree")
        g_cold=$(cold_best gdu_run "$tree")
        d_cold=$(cold_best du_run "$tree")
        awk -v b="$b_cold" -v g="$g_cold" -v d="$d_cold" 'BEGIN {
            printf "cold:  brimvel %8.1f ms   gdu %8.1f ms   du %8.1f ms   brimvel/gdu %.3f (bar 0.7)\n",
                   b / 1e6, g / 1e6, d / 1e6, b / g
        }'
        if [ "$bars" = 1 ]; then
            awk -v b="$b_cold" -v g="$g_cold" 'BEGIN { exit (b / g <= 0.7) ? 0 : 1 }' || failed=1
        fi
    else
        echo "cold:  skipped (the page cache cannot be dropped here: needs root and a writable /proc/sys/vm/drop_caches)"
    fi
}

work=$(mktemp -d "${TMPDIR:-/tmp}/brimvel-disk.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
tree="$work/tree"
folders=$(( (files + 99) / 100 ))
echo "generating $files files in $folders folders under $tree" >&2
"$generator" generate "$tree" "$folders" 100

compare "generated tree" "$tree" 1
compare "this machine" "$real" 0

exit "$failed"
