#!/bin/sh
# Times DirWalker's total allocated size of a generated tree (300,000 files in 3,000
# folders) against `du -sk` on the same tree, A B A B (RUNS times each, default 5, after a
# warm-up) through brimvel-ab, which prints the load of the machine, the medians of wall
# time, processor time and peak memory, their ratios and the entries per
# processor-second. Bar: wall time at most 1.2 × du's. Both totals must agree.
#
#   bench/dirwalk_vs_du.sh [path/to/brimvel-dirwalk] [threads] [path/to/brimvel-ab]
#
# threads: 0 (default) uses every core, as the scanners' fast helpers do; 1 is the
# single-threaded ordered walk. The tree is made in $TMPDIR (or /tmp) and removed after.
set -eu

tool=${1:-build/bench/brimvel-dirwalk}
threads=${2:-0}
ab=${3:-build/bench/brimvel-ab}
[ -x "$tool" ] || { echo "no walker tool at $tool (build first)" >&2; exit 2; }
[ -x "$ab" ] || { echo "no brimvel-ab at $ab (build first)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/brimvel-dirwalk.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
tree="$work/tree"

echo "generating 300,000 files in 3,000 folders under $tree" >&2
"$tool" generate "$tree" 3000 100

du_total=$(du -sk "$tree" | cut -f1)
walk_total=$("$tool" total "$tree" "$threads" 2>/dev/null | cut -f1)
if [ "$du_total" != "$walk_total" ]; then
    echo "totals differ: du $du_total KiB, walker $walk_total KiB" >&2
    exit 1
fi
entries=$(find "$tree" | wc -l)
echo "total $du_total KiB, $entries entries; walker threads: $threads"
"$ab" --label-a walker --label-b du --entries "$entries" --bar-wall 1.2 \
    -- "$tool" total "$tree" "$threads" --vs du -sk "$tree"
