#!/bin/sh
# A one-line administrator batch, from start to end: `brimvel-driver --without-elevation
# --run true` runs `true` as one batch through the administrator helper (the password prompt
# left out), as a whole process: the runner's seal, the helper's session, group, handshake
# and stop. With a second driver (another build's), both run in turn, A B A B, and the wall
# time of A may be at most BAR (default 1.1) times B's; with one, A runs against itself.
#
#   bench/admin_batch.sh [build/tools/driver/brimvel-driver] [other-build/tools/driver/brimvel-driver]
#
# Each driver runs the helper of its own build. RUNS (default 20) pairs after two warm-up runs.
set -eu
driver=${1:-build/tools/driver/brimvel-driver}
other=${2:-$driver}
ab=${AB:-build/bench/brimvel-ab}
runs=${RUNS:-20}
bar=${BAR:-1.1}
for program in "$driver" "$other" "$ab"; do
    [ -x "$program" ] || { echo "missing $program: build first" >&2; exit 2; }
done
exec "$ab" --runs "$runs" --warmup 2 --label-a "$driver" --label-b "$other" --bar-wall "$bar" \
    -- "$driver" --without-elevation --run true --vs "$other" --without-elevation --run true
