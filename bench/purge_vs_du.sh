#!/bin/sh
# Times the Purge room's build-artifact scan (ProjectPurger::scan) of a generated tree of
# 2,000 developer projects (400,000 files: sources, .git folders, node_modules with nested
# node_modules, build, target, .build, DerivedData, dist and the like) against `du -sk`
# over the same root, after a warm-up run of each, and prints the ratio scan / du (the
# bar is 1.2 or less). The scan must find two artifact folders per project.
#
#   bench/purge_vs_du.sh [path/to/brimvel-purge]
#
# The tree is made in $TMPDIR (or /tmp) and removed after.
set -eu

tool=${1:-build/bench/brimvel-purge}
runs=${RUNS:-3}
projects=2000
[ -x "$tool" ] || { echo "no purge tool at $tool (build first)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/brimvel-purge.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
tree="$work/tree"

echo "generating $projects projects (400,000 files) under $tree" >&2
"$tool" generate "$tree" "$projects"
files=$(find "$tree" -type f | wc -l)

. "$(dirname "$0")/timing.sh"

# Warm-up: both read the tree once so the inode and dentry caches hold it.
du_total=$(du -sk "$tree" | cut -f1)
found=$("$tool" scan "$tree" | cut -f1)
if [ "$found" != $((projects * 2)) ]; then
    echo "the scan found $found artifact folders, expected $((projects * 2))" >&2
    exit 1
fi

du_ns=$(best_of du -sk "$tree")
scan_ns=$(best_of "$tool" scan "$tree")

awk -v d="$du_ns" -v s="$scan_ns" -v k="$du_total" -v f="$files" -v a="$found" 'BEGIN {
    printf "tree: %d files, %d KiB; artifact folders found: %d\n", f, k, a
    printf "du -sk:           %8.1f ms\n", d / 1e6
    printf "purge scan:       %8.1f ms\n", s / 1e6
    printf "ratio scan/du:    %8.3f (bar: 1.2)\n", s / d
    exit (s / d <= 1.2) ? 0 : 1
}'
