#!/usr/bin/env bash
# Builds the library and the example hosts in build/release/; the programs land in build/release/bin/.
set -euo pipefail
source "$(dirname "$0")/common.sh"

pavlet_install_packages build
pavlet_build release "$@"
say "Built: $PAVLET_ROOT/build/release/bin/"
