#!/usr/bin/env bash
# The soak of both ends for a minute, or as long as asked: builds the release tests' soak program and runs it.
#     scripts/soak.sh              # sixty seconds
#     scripts/soak.sh --seconds S
# It prints the requests and their outcomes, what the hostile peers saw, and resident memory after the warm-up and
# at the end; it fails on a request without an outcome, on memory grown by more than PAVLET_SOAK_RSS_KIB (8192 KiB
# by default) and on descriptors left behind.
set -euo pipefail
source "$(dirname "$0")/common.sh"

usage() {
    echo "Usage: $0 [--seconds S]" >&2
    exit 2
}

seconds=60
while (($#)); do
    case $1 in
        --seconds)
            [[ ${2:-} =~ ^[1-9][0-9]*$ ]] || usage
            seconds=$2
            shift 2
            ;;
        *) usage ;;
    esac
done

pavlet_install_packages build test
say "Configuring the release build"
cmake --preset release -S "$PAVLET_ROOT" -DPAVLET_BUILD_TESTS=ON >/dev/null
say "Building the soak"
cmake --build "$PAVLET_ROOT/build/release" -j "$(pavlet_jobs)" --target soak_tests
say "Soaking both ends for $seconds seconds"
PAVLET_SOAK_SECONDS=$seconds PAVLET_SOAK_RSS_KIB=${PAVLET_SOAK_RSS_KIB:-8192} \
    "$PAVLET_ROOT/build/release/bin/soak_tests" --gtest_brief=1
