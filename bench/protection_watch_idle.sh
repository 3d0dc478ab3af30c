#!/bin/sh
# Runs the background watch for threats through `brimvel-driver protection watch` over a
# fixture home (launch agents, shell start-up files, histories, hot folders) and this
# machine's own process table (read only; nothing is signalled), lets it settle, and
# prints the share of one core the whole watch (change poll every 5 s, process tick every
# second, signature watch) used over an idle interval. The bar is under 1 %.
# PROCESSES=recorded watches a recorded table of 200 quiet processes instead.
#
#   bench/protection_watch_idle.sh [path/to/brimvel-driver] [seconds]
#
# SETTLE (default 15) is the seconds left out at the start (the first full rescan and
# the signature rules). The home is made in $TMPDIR (or /tmp) and removed after.
set -eu

driver=${1:-build/tools/driver/brimvel-driver}
seconds=${2:-60}
settle=${SETTLE:-15}
[ -x "$driver" ] || { echo "no driver at $driver (build first)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/brimvel-watch.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
home="$work/home"
root="$work/root"
mkdir -p "$home/Library/LaunchAgents" "$home/Downloads" "$home/Desktop" "$home/.config" \
    "$root/Library/LaunchAgents" "$root/Library/LaunchDaemons" "$work/tmp"
i=0
while [ $i -lt 20 ]; do
    cat >"$home/Library/LaunchAgents/com.example.agent$i.plist" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
<key>Label</key><string>com.example.agent$i</string>
<key>ProgramArguments</key><array><string>/usr/bin/true</string></array>
</dict></plist>
PLIST
    echo "note $i" >"$home/Downloads/readme$i.txt"
    i=$((i + 1))
done
printf 'export PATH="$HOME/bin:$PATH"\nalias ll="ls -l"\n' >"$home/.zshrc"
i=0
while [ $i -lt 500 ]; do echo "ls -l /tmp/folder$i"; i=$((i + 1)); done >"$home/.zsh_history"
cp "$home/.zsh_history" "$home/.bash_history"

# 200 quiet processes: a login shell and the programs it started.
{
    printf '{"processes": ['
    i=0
    while [ $i -lt 200 ]; do
        [ $i -gt 0 ] && printf ','
        printf '{"pid": %d, "ppid": 100, "startTime": %d, "executablePath": "/usr/bin/sleep", "arguments": ["sleep", "%d"]}' \
            $((1000 + i)) $((1765590000000000 + i)) $((i + 1))
        i=$((i + 1))
    done
    printf ']}\n'
} >"$work/processes.json"

if [ "${PROCESSES:-live}" = recorded ]; then
    table="--processes $work/processes.json"
else
    table="--live-processes"
fi
total=$(awk -v a="$seconds" -v b="$settle" 'BEGIN { print a + b }')
env HOME="$home" XDG_CONFIG_HOME="$home/.config" TMPDIR="$work/tmp" \
    BRIMVEL_DEFAULTS_FILE="$home/.config/brimvel/defaults.json" \
    "$driver" protection watch --home "$home" --root "$root" $table \
    --seconds "$total" --measure-after "$settle" >"$work/out.jsonl"
summary=$(grep '"summary"' "$work/out.jsonl")
echo "$summary"
echo "$summary" | python3 -c '
import json, sys
s = json.load(sys.stdin)["summary"]
share = 100.0 * s["cpuShareOfOneCore"]
print("watch CPU over %.0f s idle: %.3f s = %.2f %% of one core (bar: under 1 %%)" % (s["measuredSeconds"], s["cpuSeconds"], share))
sys.exit(0 if share < 1.0 else 1)
'
