#!/bin/sh
# Times the protection rules and the full protection scan in one run:
#   1. the command-line rules over 10,000 typical commands and over adversarial
#      16,384-byte lines (nested bash -c, $(, backticks, 33 -o targets, long base64
#      runs, thousands of pipes, groups, quoted code, variables and download lines);
#      the worst line must stay under 10 ms;
#   2. the rules over 10,000 everyday commands with braces (mkdir -p a/{b,c}/{d,e},
#      cp x{,.bak}, {01..12}), best of five runs in the tool, the tool run ROUNDS times
#      (default 5), each after the other build's when one is given: medians and ratio;
#   3. the full scan of a generated home (200 launch agents, 10 sharing one program, a
#      50 MB zsh history, 20 start-up files, a 300-line crontab), off the main thread,
#      against `grep -c` over the same history file; the scan must stay under 1 second;
#   4. the full scan of a home whose only file is a history of those 10,000 commands with
#      braces: best of RUNS, or, given the other build, both as whole processes A B A B
#      through brimvel-ab (RUNS pairs).
# Prints the figures and the ratio scan / grep, and the peak memory of the scan.
#
#   bench/protection_scan.sh [path/to/brimvel-protection] [the other build's brimvel-protection]
#
# RUNS (default 3) sets the number of timed runs; the best counts.
set -eu

tool=${1:-build/bench/brimvel-protection}
other=${2:-}
runs=${RUNS:-3}
rounds=${ROUNDS:-5}
[ -x "$tool" ] || { echo "no protection tool at $tool (build first)" >&2; exit 2; }
[ -z "$other" ] || [ -x "$other" ] || { echo "no protection tool at $other (build the other first)" >&2; exit 2; }
# An other build whose tool has no brace lines is left out of their figures.
if [ -n "$other" ] && ! "$other" braces >/dev/null 2>&1; then
    echo "the other tool has no brace lines: they are timed for this build alone" >&2
    other=
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/brimvel-protection.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

status=0
echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "== rules"
"$tool" rules || status=1

echo "== everyday braces"
this_ms=
other_ms=
i=0
while [ "$i" -lt "$rounds" ]; do
    if [ -n "$other" ]; then other_ms="$other_ms $("$other" braces | cut -f2)"; fi
    line=$("$tool" braces)
    flagged=$(echo "$line" | cut -f1)
    this_ms="$this_ms $(echo "$line" | cut -f2)"
    i=$((i + 1))
done
awk -v this="$this_ms" -v other="$other_ms" -v flagged="$flagged" '
function median(list, values,   n, i, j, t) {
    n = split(list, values, " ")
    for (i = 2; i <= n; i++)
        for (j = i; j > 1 && values[j - 1] + 0 > values[j] + 0; j--) { t = values[j]; values[j] = values[j - 1]; values[j - 1] = t }
    return n % 2 ? values[(n + 1) / 2] : (values[n / 2] + values[n / 2 + 1]) / 2
}
BEGIN {
    t = median(this)
    printf "10,000 everyday brace lines, %d flagged: %.2f ms (median of the runs'"'"' best)\n", flagged, t
    if (other != "") {
        o = median(other)
        printf "the other build:                       %.2f ms\n", o
        printf "ratio this/other: %.2f\n", t / o
    }
}'

echo "== full scan"
history=$("$tool" generate "$work")
cat "$history" >/dev/null  # warm the page cache

. "$(dirname "$0")/timing.sh"
grep_ns=$(best_of grep -c curl "$history")

best_ms=
peak=
findings=
i=0
while [ "$i" -lt "$runs" ]; do
    line=$("$tool" scan "$work")
    findings=$(echo "$line" | cut -f1)
    ms=$(echo "$line" | cut -f2)
    peak=$(echo "$line" | cut -f3)
    if [ -z "$best_ms" ] || [ "$ms" -lt "$best_ms" ]; then best_ms=$ms; fi
    i=$((i + 1))
done

awk -v g="$grep_ns" -v s="$best_ms" -v p="$peak" -v f="$findings" 'BEGIN {
    printf "grep -c over the 50 MB history: %8.1f ms\n", g / 1e6
    printf "full protection scan:           %8.1f ms (%d findings)\n", s, f
    printf "ratio scan/grep: %.1f\n", s / (g / 1e6)
    printf "peak resident memory of the scan process: %.1f MiB\n", p / 1048576
    printf "scan under 1 second: %s\n", (s < 1000) ? "yes" : "NO"
    exit (s < 1000) ? 0 : 1
}' || status=1

echo "== full scan of a history of everyday brace lines"
"$tool" generate "$work/braces" braces >/dev/null
if [ -n "$other" ]; then
    "$(dirname "$tool")/brimvel-ab" --runs "$runs" --warmup 1 --label-a this --label-b other \
        -- "$tool" scan "$work/braces" --vs "$other" scan "$work/braces" || status=1
else
    best_ms=
    i=0
    while [ "$i" -lt "$runs" ]; do
        ms=$("$tool" scan "$work/braces" | cut -f2)
        if [ -z "$best_ms" ] || [ "$ms" -lt "$best_ms" ]; then best_ms=$ms; fi
        i=$((i + 1))
    done
    echo "full scan of 10,000 brace lines: $best_ms ms"
fi
exit $status
