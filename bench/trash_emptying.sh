#!/bin/sh
# Times the deletion for good of a Trash of 100,000 entries (each with its info file) by two
# builds' brimvel-trash, in one run, alternating A B B A: the classic Clean room's "Empty the
# Trash" and the Home room's deletion of the Trash under "Worth a look". Every run gets a
# freshly generated Trash (the same tree, made by A's tool) in a fresh fake home; the tools
# time the removal alone, its wall time and the processor time of all its threads. Prints
# each run, then the medians and the ratios A/B; the bar is a median at most BAR (default
# 1.05) times B's, in wall and in processor time. With STRACE=1 it then counts the system
# calls of one more run of each (strace -c -f, the whole process).
#
#   bench/trash_emptying.sh [build/bench/brimvel-trash] [other build's brimvel-trash]
#
# MODES (default "classic home"), ROUNDS (default 10 pairs) and ENTRIES (default 100000).
# The fake home is made in $TMPDIR (or /tmp) and removed afterwards; HOME and the XDG
# folders point into it.
set -eu

ours=${1:-build/bench/brimvel-trash}
other=${2:-}
modes=${MODES:-classic home}
rounds=${ROUNDS:-10}
entries=${ENTRIES:-100000}
bar=${BAR:-1.05}
[ -x "$ours" ] || { echo "no tool at $ours (build first)" >&2; exit 2; }
[ -n "$other" ] && [ -x "$other" ] || { echo "usage: $0 [ours] <other build's brimvel-trash>" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/brimvel-trash.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
home="$work/home"
export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
    XDG_CACHE_HOME="$work/cache" XDG_STATE_HOME="$work/state"

fresh_home() {
    rm -rf "$home" "$home.outside"
    mkdir -p "$home/.config"
    "$ours" generate "$home" "$entries" 2>/dev/null
    sync
}

# One run of `tool` in `mode`: "<wall ms> <processor ms>"; fails when entries are left.
run() {
    fresh_home
    line=$("$2" "$1" "$home")
    left=$(echo "$line" | cut -f3)
    [ "$left" = 0 ] || { echo "$2 $1 left $left entries in the Trash" >&2; exit 1; }
    echo "$line" | cut -f4,5 | tr '\t' ' '
}

median() {
    sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

echo "load before: $(uptime)"
status=0
for mode in $modes; do
    : >"$work/a.wall"; : >"$work/a.cpu"; : >"$work/b.wall"; : >"$work/b.cpu"
    run "$mode" "$ours" >/dev/null  # warm-up
    run "$mode" "$other" >/dev/null
    # A B, then B A: neither side always runs first.
    i=0
    while [ "$i" -lt "$rounds" ]; do
        for side in $([ $((i % 2)) = 0 ] && echo a b || echo b a); do
            [ "$side" = a ] && tool=$ours || tool=$other
            set -- $(run "$mode" "$tool")
            echo "$1" >>"$work/$side.wall"; echo "$2" >>"$work/$side.cpu"
            echo "$mode $(echo "$side" | tr ab AB): $1 ms wall, $2 ms processor"
        done
        i=$((i + 1))
    done
    aw=$(median <"$work/a.wall"); ac=$(median <"$work/a.cpu")
    bw=$(median <"$work/b.wall"); bc=$(median <"$work/b.cpu")
    # Each round's own ratio too: two runs side by side share the load of their moment.
    pw=$(paste "$work/a.wall" "$work/b.wall" | awk '{ print $1 / $2 }' | median)
    pc=$(paste "$work/a.cpu" "$work/b.cpu" | awk '{ print $1 / $2 }' | median)
    if ! awk -v mode="$mode" -v n="$entries" -v aw="$aw" -v ac="$ac" -v bw="$bw" -v bc="$bc" -v bar="$bar" \
        -v pw="$pw" -v pc="$pc" 'BEGIN {
        rw = aw / bw; rc = ac / bc
        printf "%s, %d entries: A %.0f ms wall, %.0f ms processor; B %.0f ms wall, %.0f ms processor; ", mode, n, aw, ac, bw, bc
        printf "A/B wall %.3f, processor %.3f (bar: at most %s); median of the rounds\x27 own A/B: wall %.3f, processor %.3f\n", rw, rc, bar, pw, pc
        exit (rw <= bar && rc <= bar) ? 0 : 1
    }'; then
        status=1
    fi
    if [ "${STRACE:-0}" = 1 ]; then
        for side in ours other; do
            [ "$side" = ours ] && tool=$ours || tool=$other
            fresh_home
            strace -c -f -o "$work/strace" "$tool" "$mode" "$home" >/dev/null
            echo "$mode $side: $(awk '$NF == "total" { print $(NF - 2) " system calls, " $(NF - 1) " errors" }' "$work/strace")"
        done
    fi
done
echo "load after: $(uptime)"
exit $status
