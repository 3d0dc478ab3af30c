#!/bin/sh
# Times the three tree walks a user waits for against `du -skx` and `gdu` on the same
# trees, warm cache, in one run:
#   - the Disk room's size tree (`brimvel-driver tree --hidden`: the same walk and
#     compact tree the room builds);
#   - the Clean room's full scan (`brimvel-clean full <home>`: every junk category, one
#     item per file; over a tree that is not a home, `brimvel-clean walk <root>`: the same
#     walk, judging and items with the tree as the one category root);
#   - the Purge room's build-artifact scan (`brimvel-purge scan <root>`).
# The trees: a generated home of 300,000 files in 3,000 folders under the junk category
# roots (the Clean room's bench home; its DerivedData folders are what the purge scan
# finds), then a real tree of this machine, $REAL (default /usr).
#
# Each scan runs A B A B against each peer (RUNS times each, default 5, after a warm-up)
# through brimvel-ab, which prints the load of the machine, the medians of wall time,
# processor time (user + system) and peak memory, their ratios, and the entries handled
# per processor-second (the entries of the tree, as `find` counts them). Against du it
# also times both over an empty folder (what starting and exiting cost) and prints the
# processor time per entry with that taken out of both. Bars (on the whole runs):
#   - processor time per entry at most 1.0 × `du -skx`'s;
#   - wall time at most 0.7 × gdu's (`gdu -n -p -x`, apparent size off) and peak
#     memory at most gdu's.
#
#   bench/walks_vs_du.sh [build folder]
#
# Installs Debian's gdu with apt-get when it is missing (as root). The generated home is
# made in $TMPDIR (or /tmp) and removed after. Exits non-zero when a bar is missed.
set -eu

build=${1:-build}
real=${REAL:-/usr}
driver="$build/tools/driver/brimvel-driver"
clean="$build/bench/brimvel-clean"
purge="$build/bench/brimvel-purge"
ab="$build/bench/brimvel-ab"
for tool in "$driver" "$clean" "$purge" "$ab"; do
    [ -x "$tool" ] || { echo "no $tool (build first)" >&2; exit 2; }
done
. "$(dirname "$0")/timing.sh"
need_gdu

work=$(mktemp -d "${TMPDIR:-/tmp}/brimvel-walks.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
home="$work/home"
mkdir "$work/empty"
echo "generating 300,000 files in 3,000 folders under the junk roots of $home" >&2
"$clean" generate "$home" 3000 100

failed=0

# compare <label> <tree> <scan command...>
compare() {
    label=$1
    tree=$2
    shift 2
    entries=$(find "$tree" -xdev | wc -l)
    echo "== $label: $tree ($entries entries)"
    "$@" >"$work/out" 2>&1 || true
    sed 's/^/   /' "$work/out" | head -n 3
    echo "-- against du -skx"
    "$ab" --label-a "$label" --label-b du --entries "$entries" --bar-cpu 1.0 \
        --startup "$tree" "$work/empty" -- "$@" --vs du -skx "$tree" || failed=1
    echo "-- against gdu"
    "$ab" --label-a "$label" --label-b gdu --bar-wall 0.7 --bar-mem 1.0 \
        -- "$@" --vs gdu -n -p -x --no-prefix "$tree" || failed=1
}

compare "size tree" "$home" "$driver" tree --hidden --top 5 "$home"
compare "clean scan" "$home" "$clean" full "$home"
compare "purge scan" "$home" "$purge" scan "$home"
compare "size tree" "$real" "$driver" tree --hidden --top 5 "$real"
compare "clean walk" "$real" "$clean" walk "$real"
compare "purge scan" "$real" "$purge" scan "$real"
exit "$failed"
