#!/usr/bin/env bash
# Formats the C++ sources in place; with --check, only fails when one of them is not formatted.
set -euo pipefail
cd "$(dirname "$0")/.."

action=(-i)
[[ ${1:-} == --check ]] && action=(--dry-run --Werror)
find include src tests examples bench fuzz \( -name '*.h' -o -name '*.cpp' \) -print0 |
    xargs -0 -n 40 -P "$(nproc)" clang-format "${action[@]}"
