#!/bin/sh
# Times the protection rules and the full protection scan in one run:
#   1. the command-line rules over 10,000 typical commands and over adversarial
#      16,384-byte lines (nested bash -c, $(, backticks, 33 -o targets, long base64
#      runs, thousands of pipes, groups, quoted code, variables and download lines);
#      the worst line must stay under 10 ms;
#   2. the full scan of a generated home (200 launch agents, 10 sharing one program, a
#      50 MB zsh history, 20 start-up files, a 300-line crontab), off the main thread,
#      against `grep -c` over the same history file; the scan must stay under 1 second.
# Prints the figures and the ratio scan / grep, and the peak memory of the scan.
#
#   bench/protection_scan.sh [path/to/brimvel-protection]
#
# RUNS (default 3) sets the number of timed runs; the best counts.
set -eu

tool=${1:-build/bench/brimvel-protection}
runs=${RUNS:-3}
[ -x "$tool" ] || { echo "no protection tool at $tool (build first)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/brimvel-protection.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

status=0
echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "== rules"
"$tool" rules || status=1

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
exit $status
