# What the project's scripts share. Sourced, never run.

PAVLET_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$PAVLET_ROOT/scripts/packages.sh"

say() { printf '\033[1m==> %s\033[0m\n' "$*" >&2; }

# The number of parallel jobs: PAVLET_JOBS when it is set, or else the cores, but no more than one for each
# 1.5 GiB of memory.
pavlet_jobs() {
    [[ -n ${PAVLET_JOBS:-} ]] && { echo "$PAVLET_JOBS"; return; }
    local cores memory
    cores=$(nproc)
    memory=$(awk '/MemTotal/ {print int($2 / 1572864)}' /proc/meminfo)
    ((memory < 1)) && memory=1
    echo $((cores < memory ? cores : memory))
}

# Configures and builds one preset: pavlet_build PRESET [cmake options...]
pavlet_build() {
    local preset=$1
    shift
    say "Configuring the $preset build"
    cmake --preset "$preset" -S "$PAVLET_ROOT" "$@" >/dev/null
    say "Building $preset in build/$preset"
    cmake --build "$PAVLET_ROOT/build/$preset" -j "$(pavlet_jobs)"
}

# Runs the tests of a built preset: pavlet_run_tests PRESET [ctest options...]
pavlet_run_tests() {
    local preset=$1
    shift
    say "Running the $preset tests"
    ctest --test-dir "$PAVLET_ROOT/build/$preset" --output-on-failure -j "$(pavlet_jobs)" "$@"
}
