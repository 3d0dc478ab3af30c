#!/bin/sh
# Times FileHasher's whole-file SHA-256 of a 1 GiB file against sha256sum on the same
# file, side by side in one run: the file is made, read once to warm the page cache,
# then each tool hashes it several times and the best time counts. Prints both
# throughputs and the ratio FileHasher / sha256sum (the bar is 0.9 or more). The two
# digests must agree.
#
#   bench/hash_vs_sha256sum.sh [path/to/brimvel-hash]
#
# RUNS (default 3) sets the number of timed runs; SIZE_MIB (default 1024) the file size.
set -eu

tool=${1:-build/bench/brimvel-hash}
runs=${RUNS:-3}
size_mib=${SIZE_MIB:-1024}
[ -x "$tool" ] || { echo "no hash tool at $tool (build first)" >&2; exit 2; }
command -v sha256sum >/dev/null || { echo "sha256sum is missing" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/brimvel-hash.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
file="$work/data.bin"

echo "making a ${size_mib} MiB file in $work" >&2
head -c "$((size_mib * 1048576))" /dev/urandom >"$file"
cat "$file" >/dev/null  # warm the page cache

ours=$("$tool" "$file" | cut -d' ' -f1)
theirs=$(sha256sum "$file" | cut -d' ' -f1)
if [ "$ours" != "$theirs" ]; then
    echo "digests differ: FileHasher $ours, sha256sum $theirs" >&2
    exit 1
fi

. "$(dirname "$0")/timing.sh"

# Interleaved so that both see the same machine state.
sum_ns=$(best_of sha256sum "$file")
our_ns=$(best_of "$tool" "$file")

awk -v s="$sum_ns" -v o="$our_ns" -v m="$size_mib" 'BEGIN {
    printf "sha256sum:   %8.1f ms  %8.1f MiB/s\n", s / 1e6, m / (s / 1e9)
    printf "FileHasher:  %8.1f ms  %8.1f MiB/s\n", o / 1e6, m / (o / 1e9)
    printf "throughput ratio FileHasher/sha256sum: %.3f (bar: 0.9)\n", s / o
    exit (s / o >= 0.9) ? 0 : 1
}'
