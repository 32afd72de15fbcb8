#!/usr/bin/env bash
# Builds the release configuration with its tests and runs them. Options after the script's name go to ctest,
# for example `scripts/test.sh -R crypto`.
set -euo pipefail
source "$(dirname "$0")/common.sh"

pavlet_install_packages build test database peers
pavlet_build release -DPAVLET_BUILD_TESTS=ON
pavlet_run_tests release "$@"
