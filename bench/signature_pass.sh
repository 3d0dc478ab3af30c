#!/bin/sh
# The signature watcher's full pass over a generated hot-folder tree of 100,000 files
# holding 2,000 programs, through the driver's headless signature scan (the same walk,
# hashing, cache and helper as the watcher): once with a cold result cache and once
# warm. Prints both summaries; the warm pass must run the helper not at all.
#
#   bench/signature_pass.sh [path/to/brimvel-driver]
#
# FILES (default 100000) and PROGRAMS (default 2000) change the tree.
set -eu

here=$(dirname "$0")
driver=${1:-build/tools/driver/brimvel-driver}
files=${FILES:-100000}
programs=${PROGRAMS:-2000}
[ -x "$driver" ] || { echo "no driver at $driver (build first)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/brimvel-pass.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
echo "making $files files ($programs programs) in $work" >&2
python3 "$here/make_signature_corpus.py" tree "$work/tree" "$files" "$programs"

cold=$("$driver" --signature-scan --signature-cache "$work/cache.json" "$work/tree" 2>&1 >/dev/null | tail -1)
warm=$("$driver" --signature-scan --signature-cache "$work/cache.json" "$work/tree" 2>&1 >/dev/null | tail -1)
echo "cold cache: $cold"
echo "warm cache: $warm"
case "$warm" in
*"helper runs 0,"*) exit 0 ;;
*) echo "the warm pass ran the helper" >&2; exit 1 ;;
esac
