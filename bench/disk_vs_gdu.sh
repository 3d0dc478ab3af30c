#!/bin/sh
# Times the Disk room's size tree (brimvel-driver tree, the same walk and tree the room
# builds) against gdu (non-interactive, apparent size off, one file system) and du -sk
# on the same trees, in one run:
#   1. a generated tree of $FILES files (default 1,000,000) in folders of 100;
#   2. a real tree of this machine, $REAL (default /usr).
# Each side runs warm (best of $RUNS, default 3, after a warm-up) and cold (the page cache
# dropped before each run; needs root and a writable /proc/sys/vm/drop_caches, else the
# cold figures are skipped with a note). It prints the three totals side by side (they
# agree: allocated sizes, hard links once, folders' own blocks included, hidden entries
# included), the times, the ratios brimvel/gdu and the peak memory of each side, with
# brimvel's bytes per entry.
#
# Bars: brimvel/gdu at most 1.0 warm and cold; brimvel's peak memory at most gdu's.
# Exits non-zero when the generated tree misses a bar or the totals disagree.
#
#   bench/disk_vs_gdu.sh [path/to/brimvel-driver] [path/to/brimvel-disktree]
#
# gdu is Debian's package "gdu"; the script installs it with apt-get when it is missing
# (as root). The generated tree is made in $TMPDIR (or /tmp) and removed after.
set -eu

driver=${1:-build/tools/driver/brimvel-driver}
generator=${2:-build/bench/brimvel-disktree}
files=${FILES:-1000000}
real=${REAL:-/usr}
runs=${RUNS:-3}
[ -x "$driver" ] || { echo "no driver at $driver (build first)" >&2; exit 2; }
[ -x "$generator" ] || { echo "no tree generator at $generator (build first)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time) is needed for the memory figures" >&2; exit 2; }

if ! command -v gdu >/dev/null 2>&1; then
    if [ "$(id -u)" != 0 ]; then
        echo "gdu is missing; install Debian's package gdu" >&2
        exit 2
    fi
    echo "installing gdu" >&2
    apt-get install -y gdu >/dev/null 2>&1 || { apt-get update >/dev/null && apt-get install -y gdu >/dev/null; }
fi

. "$(dirname "$0")/timing.sh"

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

# peak_kib <command...>: the peak resident memory of one run, in KiB.
peak_kib() { /usr/bin/time -f "%M" "$@" 2>&1 >/dev/null | tail -n 1; }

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

    b_warm=$(best_of brimvel "$tree")
    g_warm=$(best_of gdu_run "$tree")
    d_warm=$(best_of du_run "$tree")
    b_mem=$(peak_kib "$driver" tree --hidden --top 5 "$tree")
    g_mem=$(peak_kib gdu -n -p -x --no-prefix "$tree")

    awk -v b="$b_warm" -v g="$g_warm" -v d="$d_warm" 'BEGIN {
        printf "warm:  brimvel %8.1f ms   gdu %8.1f ms   du %8.1f ms   brimvel/gdu %.3f (bar 1.0)\n",
               b / 1e6, g / 1e6, d / 1e6, b / g
    }'
    awk -v b="$b_mem" -v g="$g_mem" -v n="$entries" 'BEGIN {
        printf "peak memory: brimvel %.1f MiB   gdu %.1f MiB   brimvel/gdu %.3f (bar 1.0); brimvel %.0f bytes per entry\n",
               b / 1024, g / 1024, b / g, (n > 0 ? b * 1024 / n : 0)
    }'
    if [ "$bars" = 1 ]; then
        awk -v b="$b_warm" -v g="$g_warm" 'BEGIN { exit (b / g <= 1.0) ? 0 : 1 }' || failed=1
        awk -v b="$b_mem" -v g="$g_mem" 'BEGIN { exit (b <= g) ? 0 : 1 }' || failed=1
    fi

    if can_drop; then
        b_cold=$(cold_best brimvel "$tree")
        g_cold=$(cold_best gdu_run "$tree")
        d_cold=$(cold_best du_run "$tree")
        awk -v b="$b_cold" -v g="$g_cold" -v d="$d_cold" 'BEGIN {
            printf "cold:  brimvel %8.1f ms   gdu %8.1f ms   du %8.1f ms   brimvel/gdu %.3f (bar 1.0)\n",
                   b / 1e6, g / 1e6, d / 1e6, b / g
        }'
        if [ "$bars" = 1 ]; then
            awk -v b="$b_cold" -v g="$g_cold" 'BEGIN { exit (b / g <= 1.0) ? 0 : 1 }' || failed=1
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
