#!/bin/sh
# Times the Purge room's build-artifact scan (ProjectPurger::scan) of a generated tree of
# 2,000 developer projects (400,000 files: sources, .git folders, node_modules with nested
# node_modules, build, target, .build, DerivedData, dist and the like) against `du -sk`
# over the same root, A B A B (RUNS times each, default 5, after a warm-up) through
# brimvel-ab, which prints the load of the machine, the medians of wall time, processor
# time and peak memory, their ratios and the entries handled per processor-second.
# Bars: wall time at most 1.2 × du's, processor time per entry at most 1.0 × du's. The
# scan must find two artifact folders per project.
#
#   bench/purge_vs_du.sh [path/to/brimvel-purge] [path/to/brimvel-ab]
#
# The tree is made in $TMPDIR (or /tmp) and removed after.
set -eu

tool=${1:-build/bench/brimvel-purge}
ab=${2:-build/bench/brimvel-ab}
projects=2000
[ -x "$tool" ] || { echo "no purge tool at $tool (build first)" >&2; exit 2; }
[ -x "$ab" ] || { echo "no brimvel-ab at $ab (build first)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/brimvel-purge.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
tree="$work/tree"

echo "generating $projects projects (400,000 files) under $tree" >&2
"$tool" generate "$tree" "$projects"
files=$(find "$tree" -type f | wc -l)
entries=$(find "$tree" | wc -l)

du_total=$(du -sk "$tree" | cut -f1)
found=$("$tool" scan "$tree" | cut -f1)
if [ "$found" != $((projects * 2)) ]; then
    echo "the scan found $found artifact folders, expected $((projects * 2))" >&2
    exit 1
fi
echo "tree: $files files, $entries entries, $du_total KiB; artifact folders found: $found"
"$ab" --label-a "purge scan" --label-b du --entries "$entries" --bar-wall 1.2 --bar-cpu 1.0 \
    -- "$tool" scan "$tree" --vs du -sk "$tree"
