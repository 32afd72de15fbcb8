#!/usr/bin/env bash
# Builds the fuzzers (the fuzz preset), replays each one's seeds in fuzz/corpus/<name>/, then fuzzes each for a
# short run that is the same every time: a fixed seed and a fixed number of inputs.
#     scripts/fuzz.sh              # the seeds, then the short run of each fuzzer
#     scripts/fuzz.sh --minutes M  # the seeds, then M minutes of fuzzing for each fuzzer
#     scripts/fuzz.sh --jobs N     # N fuzzers at a time (one by default)
# New inputs and crash inputs go to a temporary folder, never into the repository; the folder is kept when a fuzzer
# fails, and its path is printed.
set -euo pipefail
source "$(dirname "$0")/common.sh"

usage() {
    echo "Usage: $0 [--minutes M] [--jobs N]" >&2
    exit 2
}

minutes=
parallel=1
while (($#)); do
    case $1 in
        --minutes)
            [[ ${2:-} =~ ^[1-9][0-9]*$ ]] || usage
            minutes=$2
            shift 2
            ;;
        --jobs)
            [[ ${2:-} =~ ^[1-9][0-9]*$ ]] || usage
            parallel=$2
            shift 2
            ;;
        *) usage ;;
    esac
done

# The short run: enough inputs to leave the seeds' paths, few enough to take seconds. Most fuzzers reach the count
# first, and their runs repeat exactly; the time cap ends the slow ones (each RSA input costs milliseconds).
bound=(-runs=10000 -max_total_time=10)
[[ -n $minutes ]] && bound=(-max_total_time=$((minutes * 60)))
# A fixed seed makes a failure of the short run repeatable; a single input may take at most `timeout` seconds.
options=(-seed=1 -rss_limit_mb=2048 -timeout=20 -print_final_stats=1)

pavlet_install_packages build test
pavlet_build fuzz

bin=$PAVLET_ROOT/build/fuzz/bin
corpora=$PAVLET_ROOT/fuzz/corpus
work=$(mktemp -d "${TMPDIR:-/tmp}/pavlet-fuzz.XXXXXX")

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# Prints the end of a failed fuzzer's log, where the sanitizer's report stands.
show_log() {
    echo "---- $1 (last lines of $2) ----" >&2
    tail -n 60 "$2" >&2
    echo "----" >&2
}

# Replays the seeds, then fuzzes: fuzz_one NAME. Prints the fuzzer's line; fails if it did.
fuzz_one() {
    local name=$1 fuzzer=$bin/${1}_fuzzer corpus=$corpora/$1 own=$work/$1
    mkdir -p "$own/new" "$own/crashes"
    local seeds=()
    if [[ -d $corpus ]]; then
        mapfile -t seeds < <(find "$corpus" -type f | sort)
    fi
    if ((${#seeds[@]} == 0)); then
        echo "FAIL $name: no seeds in fuzz/corpus/$name/"
        return 1
    fi
    if ! "$fuzzer" "${options[@]}" -artifact_prefix="$own/crashes/" "${seeds[@]}" >"$own/replay.log" 2>&1; then
        echo "FAIL $name: a seed does not run clean"
        show_log "$name" "$own/replay.log"
        return 1
    fi
    # New inputs go to the first folder, the temporary one; the seeds are only read.
    if ! "$fuzzer" "${options[@]}" "${bound[@]}" -artifact_prefix="$own/crashes/" "$own/new" "$corpus" \
        >"$own/fuzz.log" 2>&1; then
        echo "FAIL $name: fuzzing found a fault; its input is in $own/crashes/"
        show_log "$name" "$own/fuzz.log"
        return 1
    fi
    local runs coverage
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$own/fuzz.log")
    coverage=$(grep -o 'cov: [0-9]*' "$own/fuzz.log" | tail -n 1 | cut -d' ' -f2)
    echo "ok   $name: replayed ${#seeds[@]} seeds, fuzzed ${runs:-?} inputs, coverage ${coverage:-?}"
}

say "Running the fuzzers, $parallel at a time"
shopt -s nullglob
for fuzzer in "$bin"/*_fuzzer; do
    name=$(basename "$fuzzer" _fuzzer)
    while (($(jobs -rp | wc -l) >= parallel)); do wait -n || true; done
    # Each fuzzer leaves its verdict in its own folder.
    (if fuzz_one "$name"; then touch "$work/$name/passed"; fi) &
done
wait
passed=0 failed=0
for fuzzer in "$bin"/*_fuzzer; do
    if [[ -e $work/$(basename "$fuzzer" _fuzzer)/passed ]]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
    fi
done

if ((failed == 0)); then
    rm -rf "$work"
else
    echo "The failed fuzzers' logs and inputs are in $work" >&2
fi
echo "$passed passed, $failed failed"
# A run that found no fuzzer has checked nothing.
((passed > 0 && failed == 0))
