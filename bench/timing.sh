# Sourced by the benchmark scripts: wall-clock timing of whole commands, and the
# peer tools they need.
# Expects $runs (how many times each command runs).

now_ns() { date +%s%N; }

# best_of <command...>: the shortest wall time in nanoseconds of $runs runs.
best_of() {
    best=
    i=0
    while [ "$i" -lt "$runs" ]; do
        start=$(now_ns)
        "$@" >/dev/null 2>&1
        end=$(now_ns)
        took=$((end - start))
        if [ -z "$best" ] || [ "$took" -lt "$best" ]; then best=$took; fi
        i=$((i + 1))
    done
    echo "$best"
}

# need_gdu: installs Debian's gdu with apt-get when it is missing (as root); exits 2
# when it cannot.
need_gdu() {
    command -v gdu >/dev/null 2>&1 && return 0
    if [ "$(id -u)" != 0 ]; then
        echo "gdu is missing; install Debian's package gdu" >&2
        exit 2
    fi
    echo "installing gdu" >&2
    apt-get install -y gdu >/dev/null 2>&1 || { apt-get update >/dev/null && apt-get install -y gdu >/dev/null; }
}
