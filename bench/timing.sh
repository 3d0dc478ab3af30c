# Sourced by the benchmark scripts: wall-clock timing of whole commands.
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
