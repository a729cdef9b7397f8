# Sourced by the tests that stop a run from outside, as Ctrl+C does.
# InterruptRun KOLVANE_RUN SCRIPT OUTPUT MARK SIGNAL LIMIT_MS: runs SCRIPT with kolvane-run (its
# output to OUTPUT); once MARK shows in the output and the run has gone on a moment, sends
# SIGNAL and waits up to LIMIT_MS for kolvane-run to end. Sets elapsed_ms (from the signal to the
# end) and status (the exit status); a run still going then is killed and the call fails.
InterruptRun() {
    local runner="$1" script="$2" output="$3" mark="$4" signal="$5" limit="$6"
    "$runner" --bare "$script" < /dev/null > "$output" 2>&1 &
    local pid=$!
    for _ in $(seq 100); do
        grep -q "$mark" "$output" && break
        sleep 0.05
    done
    sleep 0.3
    local start
    start=$(date +%s%N)
    kill -"$signal" "$pid"
    for _ in $(seq $((limit / 10))); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.01
    done
    if kill -0 "$pid" 2>/dev/null; then
        echo "kolvane-run still runs $limit ms after SIG$signal"
        kill -KILL "$pid"
        wait "$pid" 2>/dev/null
        return 1
    fi
    wait "$pid"; status=$?
    elapsed_ms=$(( ($(date +%s%N) - start) / 1000000 ))
}
