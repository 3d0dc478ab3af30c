#!/bin/sh
# Times FileHasher's whole-file SHA-256 of a 1 GiB file against `openssl dgst -sha256`
# and `sha256sum` on the same file, A B A B (RUNS times each, default 5, after a warm-up)
# through brimvel-ab, which prints the load of the machine and the medians of wall time,
# processor time and peak memory. The file is made and read once to warm the page cache;
# the digests must agree. Bars: throughput at least 0.95 × openssl's (wall time at most
# 1/0.95 = 1.053 × its) and at least 0.9 × sha256sum's (wall time at most 1.111 ×).
#
#   bench/hash_vs_sha256sum.sh [path/to/brimvel-hash] [path/to/brimvel-ab]
#
# SIZE_MIB (default 1024) sets the file size.
set -eu

tool=${1:-build/bench/brimvel-hash}
ab=${2:-build/bench/brimvel-ab}
size_mib=${SIZE_MIB:-1024}
[ -x "$tool" ] || { echo "no hash tool at $tool (build first)" >&2; exit 2; }
[ -x "$ab" ] || { echo "no brimvel-ab at $ab (build first)" >&2; exit 2; }
command -v sha256sum >/dev/null || { echo "sha256sum is missing" >&2; exit 2; }
command -v openssl >/dev/null || { echo "openssl is missing" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/brimvel-hash.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
file="$work/data.bin"

echo "making a ${size_mib} MiB file in $work" >&2
head -c "$((size_mib * 1048576))" /dev/urandom >"$file"
cat "$file" >/dev/null  # warm the page cache

ours=$("$tool" "$file" | cut -d' ' -f1)
theirs=$(sha256sum "$file" | cut -d' ' -f1)
openssl_digest=$(openssl dgst -sha256 -r "$file" | cut -d' ' -f1)
if [ "$ours" != "$theirs" ] || [ "$ours" != "$openssl_digest" ]; then
    echo "digests differ: FileHasher $ours, sha256sum $theirs, openssl $openssl_digest" >&2
    exit 1
fi

status=0
echo "== FileHasher against openssl dgst -sha256 (${size_mib} MiB; throughput ratio = 1 / wall-time ratio)"
"$ab" --label-a FileHasher --label-b openssl --bar-wall 1.053 \
    -- "$tool" "$file" --vs openssl dgst -sha256 "$file" || status=1
echo "== FileHasher against sha256sum"
"$ab" --label-a FileHasher --label-b sha256sum --bar-wall 1.111 \
    -- "$tool" "$file" --vs sha256sum "$file" || status=1
exit $status
