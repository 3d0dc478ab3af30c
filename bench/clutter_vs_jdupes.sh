#!/bin/sh
# Times the Clutter room's scans against the standard tools, warm cache, in one run.
# Each pair runs A B A B (RUNS times each, default 5, after one warm-up of each) through
# brimvel-ab, which prints the load of the machine and the medians of wall time,
# processor time (user + system) and peak memory of both, with their ratios:
#
# 1. The duplicate finder (`brimvel-driver duplicates`) against `jdupes -r` over one
#    generated tree (true duplicates, some copies sparse or with room reserved past their
#    end; equal sizes with different heads, equal heads with different tails, hard links;
#    every file at least 1 MiB; DUP_MIB MiB in all, default 3072). Both must find the same groups (compared as sets of distinct files, since
#    jdupes names every hard link where Brimvel names one path per file). Bars: wall
#    time and processor time at most 1.0 × jdupes', on all processors and again with
#    both held to two (processors 0 and 1, as `taskset -c 0,1`). The first pair also
#    times both over an empty folder: what starting and exiting cost each.
# 2. The large-and-old scan (`brimvel-driver large`) of a generated home of 300,000 files
#    against `du -sk` over the same six folders. Bar: wall time at most 1.0 × du's;
#    the files walked per processor-second are printed.
#
#   bench/clutter_vs_jdupes.sh [path/to/brimvel-driver] [path/to/brimvel-ab]
#
# Installs Debian's jdupes with apt-get when it is missing. The trees are made in
# $TMPDIR (or /tmp) and removed after. Exits non-zero when a bar is missed.
set -eu

driver=${1:-build/tools/driver/brimvel-driver}
ab=${2:-build/bench/brimvel-ab}
dup_mib=${DUP_MIB:-3072}
here=$(dirname "$0")
[ -x "$driver" ] || { echo "no driver at $driver (build first)" >&2; exit 2; }
[ -x "$ab" ] || { echo "no brimvel-ab at $ab (build first)" >&2; exit 2; }
if ! command -v jdupes >/dev/null 2>&1; then
    echo "installing jdupes" >&2
    apt-get install -y jdupes >/dev/null
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/brimvel-clutter.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
status=0

# 1. Duplicates.
tree="$work/dups"
mkdir "$work/empty"
echo "generating the duplicates tree ($dup_mib MiB) under $tree" >&2
python3 "$here/clutter_tree.py" duplicates "$tree" "$dup_mib"

"$driver" duplicates --root "$tree" >"$work/ours.jsonl" 2>"$work/ours.err"
jdupes -r -q "$tree" >"$work/jdupes.txt"
python3 - "$work/ours.jsonl" "$work/jdupes.txt" <<'PY' || status=1
import json, os, sys
def key(paths):
    return frozenset((os.lstat(p).st_dev, os.lstat(p).st_ino) for p in paths)
ours = set()
for line in open(sys.argv[1]):
    ours.add(key(json.loads(line)["copies"]))
theirs, group = set(), []
for line in open(sys.argv[2]).read().split("\n") + [""]:
    if line:
        group.append(line)
    elif group:
        k = key(group)
        if len(k) > 1:
            theirs.add(k)
        group = []
print(f"groups: brimvel {len(ours)}, jdupes {len(theirs)}, same: {ours == theirs}")
sys.exit(0 if ours == theirs else 1)
PY
sed 's/^/brimvel /' "$work/ours.err"
echo "== duplicates, all processors"
"$ab" --label-a brimvel --label-b jdupes --bar-wall 1.0 --bar-cpu 1.0 \
    --startup "$tree" "$work/empty" -- "$driver" duplicates --root "$tree" --vs jdupes -r -q "$tree" || status=1
echo "== duplicates, both on processors 0 and 1"
"$ab" --label-a brimvel --label-b jdupes --bar-wall 1.0 --bar-cpu 1.0 --pin 0,1 \
    -- "$driver" duplicates --root "$tree" --vs jdupes -r -q "$tree" || status=1
rm -rf "$tree"

# 2. Large and old.
home="$work/home"
echo "generating a home of 300,000 files under $home" >&2
python3 "$here/clutter_tree.py" home "$home" 300000
set -- "$home/Downloads" "$home/Desktop" "$home/Documents" "$home/Movies" "$home/Music" "$home/Pictures"
"$driver" large --home "$home" --minimum 50000000 >"$work/large.jsonl" 2>"$work/large.err"
echo "large-and-old items listed: $(wc -l <"$work/large.jsonl")"
sed 's/^/brimvel /' "$work/large.err"
entries=$(find "$@" | wc -l)
echo "== large and old ($entries entries)"
"$ab" --label-a brimvel-large --label-b du --entries "$entries" --bar-wall 1.0 \
    -- "$driver" large --home "$home" --minimum 50000000 --vs du -sk "$@" || status=1
awk '/peak memory/ { for (i = 1; i <= NF; i++) { if ($i == "files" && $(i + 1) == "walked,") f = $(i - 1); if ($i == "KiB") k = $(i - 1) }
      if (f > 0) printf "peak memory per file walked: %.1f bytes (%d KiB for %d files)\n", k * 1024 / f, k, f }' "$work/large.err"
exit $status
