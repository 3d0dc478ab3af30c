#!/bin/sh
# Times DirWalker's total allocated size of a generated tree (300,000 files in 3,000
# folders) against `du -sk` on the same tree, after a warm-up run of each, and prints
# the ratio walker / du (the bar is 1.2 or less). Both totals must agree.
#
#   bench/dirwalk_vs_du.sh [path/to/brimvel-dirwalk] [threads]
#
# threads: 0 (default) uses every core, as the scanners' fast helpers do; 1 is the
# single-threaded ordered walk. The tree is made in $TMPDIR (or /tmp) and removed after.
set -eu

tool=${1:-build/bench/brimvel-dirwalk}
threads=${2:-0}
runs=${RUNS:-3}
[ -x "$tool" ] || { echo "no walker tool at $tool (build first)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/brimvel-dirwalk.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
tree="$work/tree"

echo "generating 300,000 files in 3,000 folders under $tree" >&2
"$tool" generate "$tree" 3000 100

. "$(dirname "$0")/timing.sh"

# Warm-up: both read the tree once so the inode and dentry caches hold it.
du_total=$(du -sk "$tree" | cut -f1)
walk_total=$("$tool" total "$tree" "$threads" 2>/dev/null | cut -f1)
if [ "$du_total" != "$walk_total" ]; then
    echo "totals differ: du $du_total KiB, walker $walk_total KiB" >&2
    exit 1
fi

du_ns=$(best_of du -sk "$tree")
walk_ns=$(best_of "$tool" total "$tree" "$threads")

awk -v d="$du_ns" -v w="$walk_ns" -v t="$threads" -v k="$du_total" 'BEGIN {
    printf "total %d KiB\n", k
    printf "du -sk:           %8.1f ms\n", d / 1e6
    printf "walker (thr. %s):  %8.1f ms\n", t, w / 1e6
    printf "ratio walker/du:  %8.3f (bar: 1.2)\n", w / d
    exit (w / d <= 1.2) ? 0 : 1
}'
