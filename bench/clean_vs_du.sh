#!/bin/sh
# Times the Clean room's full category scan of a generated fake home (300,000 files in
# 3,000 folders under the junk category roots) against `du -sk` over the same roots, and
# prints from the same run:
#   - brimvel-ab's table of the two, A B A B (RUNS times each, default 5, after a
#     warm-up), both whole processes: the load of the machine, the medians of wall time,
#     processor time and peak memory, their ratios and the entries handled per
#     processor-second; bars: wall time at most 1.2 × du's, processor time per entry at
#     most 1.0 × du's;
#   - the peak memory the scan added per item it found (bar: under 300 bytes);
#   - the home core's summary scan under its 12-second deadline, and again under a
#     deadline shrunk to DEADLINE seconds (default 0.05), so that the same tree is too
#     large to finish: it must return within the deadline and a small margin (bar: 50 ms).
#
#   bench/clean_vs_du.sh [path/to/brimvel-clean] [path/to/brimvel-ab]
#
# The fake home is made in $TMPDIR (or /tmp) and removed afterwards.
set -eu

tool=${1:-build/bench/brimvel-clean}
ab=${2:-build/bench/brimvel-ab}
deadline=${DEADLINE:-0.05}
[ -x "$tool" ] || { echo "no scan tool at $tool (build first)" >&2; exit 2; }
[ -x "$ab" ] || { echo "no brimvel-ab at $ab (build first)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/brimvel-clean.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
home="$work/home"

echo "generating 300,000 files in 3,000 folders under the junk roots of $home" >&2
"$tool" generate "$home" 3000 100

# The outermost roots, one per line (some names hold spaces); du gets them as arguments.
roots_file="$work/roots"
"$tool" roots "$home" >"$roots_file"
set -f
old_ifs=$IFS
IFS='
'
# shellcheck disable=SC2046
set -- $(cat "$roots_file")
IFS=$old_ifs
set +f
entries=$(find "$@" | wc -l)

status=0
echo "== full category scan against du -sk over the roots ($entries entries)"
"$ab" --label-a "clean scan" --label-b du --entries "$entries" --bar-wall 1.2 --bar-cpu 1.0 \
    -- "$tool" full "$home" --vs du -sk "$@" || status=1

full=$("$tool" full "$home")
summary=$("$tool" summary "$home")
cut_summary=$("$tool" summary "$home" "$deadline")

echo "$full" | awk -F '\t' -v sum="$summary" -v cut="$cut_summary" 'BEGIN { ok = 1 }
{
    items = $1; bytes = $2; inner = $3; per = $4
    split(sum, a, "\t"); split(cut, b, "\t")
    printf "items found:                 %d (%.1f MB); the scan alone %d ms\n", items, bytes / 1e6, inner
    printf "peak memory per item:        %8d bytes (bar: 300)\n", per
    printf "summary scan:                %8d ms, %d categories (deadline %d ms)\n", a[3], a[1], a[4]
    printf "summary scan, cut short:     %8d ms, %d categories (deadline %d ms, bar: +50 ms)\n", b[3], b[1], b[4]
    if (per >= 300) ok = 0
    if (a[3] > a[4] + 50 || b[3] > b[4] + 50) ok = 0
    exit ok ? 0 : 1
}' || status=1
exit $status
