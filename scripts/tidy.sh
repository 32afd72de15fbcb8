#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy over the library, its tests and its examples, and fails on any
# finding. The compile database comes from a Clang configuration in build/tidy, which is configured, never built.
#     scripts/tidy.sh                       # everything, on all the cores that the memory allows
#     scripts/tidy.sh --jobs 4 src/server   # on four cores, only the sources whose path from the root starts so
#                                           # (a regular expression)
set -euo pipefail
source "$(dirname "$0")/common.sh"

usage() {
    echo "Usage: $0 [--jobs N] [PATH-PATTERN]" >&2
    exit 2
}

jobs=$(pavlet_jobs)
paths='(src|tests|examples)/'
while (($#)); do
    case $1 in
        --jobs)
            [[ ${2:-} =~ ^[1-9][0-9]*$ ]] || usage
            jobs=$2
            shift 2
            ;;
        -*) usage ;;
        *)
            paths=$1
            shift
            ;;
    esac
done

pavlet_install_packages build test
build=$PAVLET_ROOT/build/tidy
say "Configuring the compile database in build/tidy"
cmake -S "$PAVLET_ROOT" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++ \
    -DPAVLET_BUILD_TESTS=ON -DPAVLET_BUILD_EXAMPLES=ON >/dev/null

# Only the project's own sources: the database also lists what the build generates.
pattern="^$PAVLET_ROOT/$paths.*\\.cpp\$"
say "Running clang-tidy on $jobs cores"
log=$build/tidy.log
status=0
nice -n 10 run-clang-tidy -p "$build" -j "$jobs" -quiet "$pattern" >"$log" 2>&1 || status=$?
# The findings without the colours, each file's command line and the counts of what the checks left out.
sed 's/\x1b\[[0-9;]*m//g' "$log" |
    grep -v -E '^clang-tidy|^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^Suppressed [0-9]+ warnings' || true
((status == 0)) && say "clang-tidy found nothing"
exit "$status"
