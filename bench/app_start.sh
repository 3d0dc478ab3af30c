#!/bin/sh
# The application's start, from its exec until its main window shows: Brimvel started as a
# user (the user nobody when run as root, as the desktop starts it: set-group-ID to its own
# group where the build gave it that, the loader in its secure mode), on the offscreen
# platform with a fresh home each time; "shown" is the offscreen platform's word that the
# window was raised. With a second application (another build's), both run in turn, A B A
# B, through brimvel-ab, and the wall time of A may be at most BAR (default 1.1) times B's;
# with one, A runs against itself. AS=root starts it as root itself, as an administrator's
# session does.
#
#   bench/app_start.sh [build/Brimvel/brimvel] [other-build/Brimvel/brimvel]
#
# RUNS (default 20) pairs after two warm-up runs.
set -eu

if [ "${1:-}" = "--once" ]; then
    # One start: the application in a fresh home, ended once its window shows.
    app=$2
    work=$(mktemp -d "${TMPDIR:-/tmp}/brimvel-start.XXXXXX")
    chmod 755 "$work"
    mkdir -m 700 "$work/home"
    as=""
    if [ "$(id -u)" -eq 0 ] && [ "${AS:-nobody}" != root ]; then
        chown 65534:65534 "$work/home"
        as="setpriv --reuid=65534 --regid=65534 --clear-groups --"
    fi
    mkfifo "$work/said"
    env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u BRIMVEL_DEFAULTS_FILE \
        HOME="$work/home" XDG_RUNTIME_DIR="$work/home" QT_QPA_PLATFORM=offscreen \
        $as "$app" >"$work/said" 2>&1 &
    started=$!
    shown=1
    while IFS= read -r line; do
        case "$line" in *"does not support raise()"*) shown=0; break ;; esac
    done <"$work/said"
    kill -KILL "$started" 2>/dev/null || true
    wait "$started" 2>/dev/null || true
    rm -rf "$work"
    exit "$shown"
fi

app=${1:-build/Brimvel/brimvel}
other=${2:-$app}
ab=${AB:-build/bench/brimvel-ab}
runs=${RUNS:-20}
bar=${BAR:-1.1}
for program in "$app" "$other" "$ab"; do
    [ -x "$program" ] || { echo "missing $program: build first" >&2; exit 2; }
done
exec "$ab" --runs "$runs" --warmup 2 --label-a "$app" --label-b "$other" --bar-wall "$bar" \
    -- "$0" --once "$app" --vs "$0" --once "$other"
