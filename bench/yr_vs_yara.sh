#!/bin/sh
# Times our signature helper `yr` against Debian's `yara` command-line tool on the same
# rules (resources/brimvel.yar) and the same files, side by side in one run:
#
# - compile: `yr compile` against `yarac`, best of RUNS;
# - scan: 2,000 files of 1 GiB in all (programs, scripts and data), both tools with
#   compiled rules, two threads, metadata and namespaces printed, the file list on
#   standard input or in a file, best of RUNS after a warm-up; the bar is a throughput
#   ratio yr/yara of at least 0.95. Both must report the same matching files;
# - the helper's peak memory scanning one 100 MiB file: at most twice the file size.
#
#   bench/yr_vs_yara.sh [path/to/yr]
#
# Installs the `yara` package with apt-get when the tool is missing. RUNS (default 3),
# FILES (default 2000) and SIZE_MIB (default 1024) change the set-up.
set -eu

here=$(dirname "$0")
yr=${1:-build/libexec/brimvel/yr}
rules_source=${RULES:-$here/../resources/brimvel.yar}
runs=${RUNS:-3}
files=${FILES:-2000}
size_mib=${SIZE_MIB:-1024}
[ -x "$yr" ] || { echo "no helper at $yr (build first)" >&2; exit 2; }
if ! command -v yara >/dev/null || ! command -v yarac >/dev/null; then
    echo "installing Debian's yara package" >&2
    apt-get install -y yara >/dev/null
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/brimvel-yr.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

echo "making $files files ($size_mib MiB) in $work" >&2
python3 "$here/make_signature_corpus.py" corpus "$work/corpus" "$files" "$size_mib"
find "$work/corpus" -type f | sort >"$work/list"
cat "$work/corpus"/* >/dev/null  # warm the page cache

. "$here/timing.sh"

yr_compile_ns=$(best_of "$yr" compile -w "brimvel:$rules_source" -o "$work/yr.yarc")
yarac_ns=$(best_of yarac -w "brimvel:$rules_source" "$work/yara.yarc")
"$yr" compile -w "brimvel:$rules_source" -o "$work/yr.yarc"
yarac -w "brimvel:$rules_source" "$work/yara.yarc"

scan_yr() { "$yr" scan -C -m -e -o ndjson -a 10 -z 104857600 -p 2 --scan-list "$work/yr.yarc" - <"$work/list"; }
# yara's -a limits the whole run, not each file, so it is left out on that side.
scan_yara() { yara -C -m -e -z 104857600 -p 2 --scan-list "$work/yara.yarc" "$work/list"; }

# Same findings from both.
scan_yr 2>/dev/null | python3 -c '
import json, sys
for line in sys.stdin:
    o = json.loads(line)
    if o["rules"]: print(o["path"])' | sort >"$work/yr.found"
scan_yara 2>/dev/null | awk '{print $NF}' | sort -u >"$work/yara.found"
if ! cmp -s "$work/yr.found" "$work/yara.found"; then
    echo "the two tools found different files:" >&2
    diff "$work/yr.found" "$work/yara.found" >&2 || true
    exit 1
fi
found=$(wc -l <"$work/yr.found")

yara_ns=$(best_of scan_yara)
yr_ns=$(best_of scan_yr)

python3 "$here/make_signature_corpus.py" big "$work/big" 100
peak_kib=$(python3 -c '
import resource, subprocess, sys
subprocess.run(sys.argv[1:], input=b"'"$work/big"'", stdout=subprocess.DEVNULL, check=True)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' \
    "$yr" scan -C -m -e -o ndjson -a 10 -z 104857600 -p 2 --scan-list "$work/yr.yarc" -)

awk -v yc="$yr_compile_ns" -v ac="$yarac_ns" -v y="$yara_ns" -v o="$yr_ns" -v m="$size_mib" -v n="$files" \
    -v f="$found" -v peak="$peak_kib" 'BEGIN {
    printf "compile  yr: %8.1f ms   yarac: %8.1f ms\n", yc / 1e6, ac / 1e6
    printf "scan of %d files (%d MiB), %d matching in both\n", n, m, f
    printf "  yara:  %8.1f ms  %8.1f MiB/s\n", y / 1e6, m / (y / 1e9)
    printf "  yr:    %8.1f ms  %8.1f MiB/s\n", o / 1e6, m / (o / 1e9)
    ratio = y / o
    printf "throughput ratio yr/yara: %.3f (bar: 0.95)\n", ratio
    printf "peak memory of yr on a 100 MiB file: %.1f MiB (bar: 200 MiB)\n", peak / 1024
    exit (ratio >= 0.95 && peak / 1024 <= 200) ? 0 : 1
}'
