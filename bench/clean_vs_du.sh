#!/bin/sh
# Times the Clean room's full category scan of a generated fake home (300,000 files in
# 3,000 folders under the junk category roots) against `du -sk` over the same roots, after
# a warm-up run of each, and prints from the same run:
#   - the ratio scan / du (bar: at most 1.2), both timed as whole processes;
#   - the peak memory the scan added per item it found (bar: under 300 bytes);
#   - the home core's summary scan under its 12-second deadline, and again under a
#     deadline shrunk to DEADLINE seconds (default 0.05), so that the same tree is too
#     large to finish: it must return within the deadline and a small margin (bar: 50 ms).
#
#   bench/clean_vs_du.sh [path/to/brimvel-clean]
#
# The fake home is made in $TMPDIR (or /tmp) and removed afterwards.
set -eu

tool=${1:-build/bench/brimvel-clean}
runs=${RUNS:-5}
deadline=${DEADLINE:-0.05}
[ -x "$tool" ] || { echo "no scan tool at $tool (build first)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/brimvel-clean.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
home="$work/home"

echo "generating 300,000 files in 3,000 folders under the junk roots of $home" >&2
"$tool" generate "$home" 3000 100

# The outermost roots, one per line; du gets them as separate arguments.
roots_file="$work/roots"
"$tool" roots "$home" >"$roots_file"

run_du() {
    # shellcheck disable=SC2046
    tr '\n' '\0' <"$roots_file" | xargs -0 du -sk >/dev/null
}

. "$(dirname "$0")/timing.sh"

# Warm-up: both read the tree once so the inode and dentry caches hold it.
run_du
full=$("$tool" full "$home")

du_ns=$(best_of run_du)
scan_ns=$(best_of "$tool" full "$home")
full=$("$tool" full "$home")
summary=$("$tool" summary "$home")
cut_summary=$("$tool" summary "$home" "$deadline")

echo "$full" | awk -F '\t' -v d="$du_ns" -v s="$scan_ns" -v sum="$summary" -v cut="$cut_summary" 'BEGIN { ok = 1 }
{
    items = $1; bytes = $2; inner = $3; per = $4
    split(sum, a, "\t"); split(cut, b, "\t")
    printf "items found:                 %d (%.1f MB)\n", items, bytes / 1e6
    printf "du -sk over the roots:       %8.1f ms\n", d / 1e6
    printf "full category scan:          %8.1f ms (whole process; the scan alone %d ms)\n", s / 1e6, inner
    printf "ratio scan/du:               %8.3f (bar: 1.2)\n", s / d
    printf "peak memory per item:        %8d bytes (bar: 300)\n", per
    printf "summary scan:                %8d ms, %d categories (deadline %d ms)\n", a[3], a[1], a[4]
    printf "summary scan, cut short:     %8d ms, %d categories (deadline %d ms, bar: +50 ms)\n", b[3], b[1], b[4]
    if (s / d > 1.2) ok = 0
    if (per >= 300) ok = 0
    if (a[3] > a[4] + 50 || b[3] > b[4] + 50) ok = 0
    exit ok ? 0 : 1
}'
