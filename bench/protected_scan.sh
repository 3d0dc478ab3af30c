#!/bin/sh
# The Clean and Purge rooms' scans with protected paths set, this build against another
# (main's, the round before), on the same data, warm cache, A B A B through brimvel-ab:
#   - the Clean room's full scan as the room lists it (`brimvel-clean full <home>
#     --protect <path>...`: the walk, then what the protected paths keep left out);
#   - the Purge room's scan as the room lists it (`brimvel-purge scan --protect <path>...
#     <home>`).
# The home: 300,000 files, 200,000 of them junk in 2,000 folders under the junk category
# roots and 100,000 in 500 developer projects under ~/Projects; 50 protected paths, five
# of them named through links (~/Linked-caches to a cache folder, ~/Linked-projects to a
# team of projects), some inside the junk roots and the projects, some elsewhere, some
# not there.
#
# For each room it prints:
#   - this build against the other, both with the protected paths (an other build whose
#     tools take no protected paths runs without them, and the line says so): wall time at
#     most BAR (default 1.0) times the other's;
#   - this build with the protected paths against itself without them (what they cost);
#   - with strace installed, the readlink and lstat-like calls of one run of each side.
#
#   bench/protected_scan.sh [build] [other build]
#
# RUNS (default 5) pairs after a warm-up. The home is made in $TMPDIR (or /tmp) and removed
# after. Exits non-zero when a bar is missed.
set -eu

build=${1:-build}
other=${2:-}
bar=${BAR:-1.0}
clean="$build/bench/brimvel-clean"
purge="$build/bench/brimvel-purge"
ab="$build/bench/brimvel-ab"
for tool in "$clean" "$purge" "$ab"; do
    [ -x "$tool" ] || { echo "no $tool (build first)" >&2; exit 2; }
done
if [ -n "$other" ]; then
    for tool in "$other/bench/brimvel-clean" "$other/bench/brimvel-purge"; do
        [ -x "$tool" ] || { echo "no $tool (build the other first)" >&2; exit 2; }
    done
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/brimvel-protected.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
home="$work/home"
mkdir "$work/empty"
echo "generating 300,000 files: junk in 2,000 folders and 500 projects in $home" >&2
"$clean" generate "$home" 2000 100
"$purge" generate "$home/Projects" 500
mkdir -p "$home/Documents/Taxes" "$home/Desktop"
ln -s "$home/Library/Caches/com.vendor" "$home/Linked-caches"
ln -s "$home/Projects/team2" "$home/Linked-projects"

# The 50 protected paths, as "--protect <path>" words (the paths hold no blanks).
set -f
protected=
count=0
protect() { protected="$protected --protect $home/$1"; count=$((count + 1)); }
for n in 3 17 64 101 150 222 290 333 404 499 555 610; do
    protect "Library/Caches/com.vendor/g$((n / 50))/d$n"
done
for n in 5 77 133 180; do
    protect "Library/Logs/g$((n / 50))/d$n"
done
for n in 12 250; do
    protect "Library/Developer/Xcode/DerivedData/g$((n / 50))/d$n/f7.cache"
done
protect "Library/Caches/Homebrew/g1/d60/f1.cache"
protect "Library/Caches/Google/Chrome/g0/d9"
for n in 4 60 130 199 271 333 402 488; do
    protect "Projects/team$((n / 100))/project-$n/node_modules/package-3"
done
for n in 7 91 146 318; do
    protect "Projects/team$((n / 100))/project-$n/src/app/source2"
done
for n in 33 222 444; do
    protect "Projects/team$((n / 100))/project-$n"
done
protect "Documents/Taxes"
protect "Documents/Taxes/2024.pdf"
protect "Desktop/notes.txt"
protect "Music/not-there"
protect "Pictures/not-there/either"
protect "Library/Preferences/com.example.plist"
protect "Library/Caches/com.vendor/g20/not-there"
protect "Projects/team9/project-900"
protect "Library/Mail"
protect "Library/Containers/com.example.app"
protect "Linked-caches/g2/d120"
protect "Linked-caches/g9/d470/f3.cache"
protect "Linked-projects/project-230/node_modules/package-1"
protect "Linked-projects/project-260/src/lib"
protect "Linked-projects/project-299"
[ "$count" -eq 50 ] || { echo "made $count protected paths, not 50" >&2; exit 2; }
case "$home" in *[[:space:]]*) echo "the folder $home holds a blank: set TMPDIR" >&2; exit 2 ;; esac

# takes_protected <tool> <words...>: whether the tool reads "--protect" (it refuses the
# words given, where an older one scans without looking at them).
takes_protected() {
    status=0
    "$@" >/dev/null 2>&1 || status=$?
    [ "$status" -eq 2 ]
}

# calls <command...>: the readlink and lstat-like calls of one run.
calls() {
    command -v strace >/dev/null 2>&1 || { echo "(strace missing)"; return 0; }
    strace -f -c -e trace=readlink,readlinkat,lstat,newfstatat,statx -o "$work/strace" "$@" >/dev/null 2>&1 || true
    awk '$NF ~ /^(readlink|readlinkat|lstat|newfstatat|statx)$/ { printf "%s %s  ", $NF, $4 }' "$work/strace"
    echo
}

failed=0

# room <label> <this build's command> <the other's command, or nothing> <this build's command
# without the protected paths>
room() {
    echo "== $1"
    $2 | sed 's/^/   this build: /'
    if [ -n "$3" ]; then
        $3 | sed 's/^/   the other:  /'
        echo "-- this build against the other"
        "$ab" --label-a this --label-b other --bar-wall "$bar" -- $2 --vs $3 || failed=1
    fi
    echo "-- this build with the protected paths against itself without them"
    "$ab" --label-a protected --label-b none -- $2 --vs $4 || failed=1
    echo "-- calls of one run"
    echo "   this build: $(calls $2)"
    if [ -n "$3" ]; then
        echo "   the other:  $(calls $3)"
    fi
}

clean_other=
purge_other=
if [ -n "$other" ]; then
    clean_other="$other/bench/brimvel-clean full $home$protected"
    if ! takes_protected "$other/bench/brimvel-clean" full "$work/empty" --bogus; then
        echo "note: the other build's brimvel-clean takes no protected paths; it scans without them"
        clean_other="$other/bench/brimvel-clean full $home"
    fi
    purge_other="$other/bench/brimvel-purge scan$protected $home"
    if ! takes_protected "$other/bench/brimvel-purge" scan --protect "$work/empty"; then
        echo "note: the other build's brimvel-purge takes no protected paths; it scans without them"
        purge_other="$other/bench/brimvel-purge scan $home"
    fi
fi

room "Clean room scan" "$clean full $home$protected" "$clean_other" "$clean full $home"
room "Purge room scan" "$purge scan$protected $home" "$purge_other" "$purge scan $home"
exit "$failed"
