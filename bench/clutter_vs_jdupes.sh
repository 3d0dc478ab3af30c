#!/bin/sh
# Times the Clutter room's scans against the standard tools, warm cache, best of RUNS
# (default 3) after a warm-up run of each, and prints the ratios:
#
# 1. The duplicate finder (`brimvel-driver duplicates`) against `jdupes -r` over one
#    generated tree (true duplicates, equal sizes with different heads, equal heads with
#    different tails, hard links; every file at least 1 MiB; DUP_MIB MiB in all, default
#    3072). Both must find the same groups (compared as sets of distinct files, since
#    jdupes names every hard link where Brimvel names one path per file). Bar: 1.0.
# 2. The large-and-old scan (`brimvel-driver large`) of a generated home of 300,000 files
#    against `du -sk` over the same six folders. Bar: 1.0.
# Each side is one whole process. The peak memory of both scans is printed per item.
#
#   bench/clutter_vs_jdupes.sh [path/to/brimvel-driver]
#
# Installs Debian's jdupes with apt-get when it is missing. The trees are made in
# $TMPDIR (or /tmp) and removed after.
set -eu

driver=${1:-build/tools/driver/brimvel-driver}
runs=${RUNS:-3}
dup_mib=${DUP_MIB:-3072}
here=$(dirname "$0")
[ -x "$driver" ] || { echo "no driver at $driver (build first)" >&2; exit 2; }
if ! command -v jdupes >/dev/null 2>&1; then
    echo "installing jdupes" >&2
    apt-get install -y jdupes >/dev/null
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/brimvel-clutter.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

. "$here/timing.sh"
status=0

# 1. Duplicates.
tree="$work/dups"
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
ours_ns=$(best_of "$driver" duplicates --root "$tree")
jdupes_ns=$(best_of jdupes -r -q "$tree")
"$driver" duplicates --root "$tree" 2>&1 >/dev/null | sed 's/^/brimvel /'
awk -v o="$ours_ns" -v j="$jdupes_ns" 'BEGIN {
    printf "jdupes -r:             %8.1f ms\n", j / 1e6
    printf "brimvel duplicates:    %8.1f ms\n", o / 1e6
    printf "ratio brimvel/jdupes:  %8.3f (bar: 1.0)\n", o / j
    exit (o / j <= 1.0) ? 0 : 1
}' || status=1
rm -rf "$tree"

# 2. Large and old.
home="$work/home"
echo "generating a home of 300,000 files under $home" >&2
python3 "$here/clutter_tree.py" home "$home" 300000
set -- "$home/Downloads" "$home/Desktop" "$home/Documents" "$home/Movies" "$home/Music" "$home/Pictures"
du -sk "$@" >/dev/null
"$driver" large --home "$home" --minimum 50000000 >"$work/large.jsonl" 2>"$work/large.err"
echo "large-and-old items listed: $(wc -l <"$work/large.jsonl")"
du_ns=$(best_of du -sk "$@")
large_ns=$(best_of "$driver" large --home "$home" --minimum 50000000)
sed 's/^/brimvel /' "$work/large.err"
awk -v d="$du_ns" -v l="$large_ns" 'BEGIN {
    printf "du -sk (six folders):  %8.1f ms\n", d / 1e6
    printf "brimvel large:         %8.1f ms\n", l / 1e6
    printf "ratio brimvel/du:      %8.3f (bar: 1.0)\n", l / d
    exit (l / d <= 1.0) ? 0 : 1
}' || status=1
awk '/peak memory/ { for (i = 1; i <= NF; i++) { if ($i == "files" && $(i + 1) == "walked,") f = $(i - 1); if ($i == "KiB") k = $(i - 1) }
      if (f > 0) printf "peak memory per file walked: %.1f bytes (%d KiB for %d files)\n", k * 1024 / f, k, f }' "$work/large.err"
exit $status
