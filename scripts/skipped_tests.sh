#!/usr/bin/env bash
# Names every test that the last run of a build's tests skipped, with its reason, and fails when one gave none.
#     scripts/skipped_tests.sh build/windows64
set -euo pipefail

log=${1:?a build folder}/Testing/Temporary/LastTest.log
[[ -f $log ]] || { echo "no test run in $1" >&2; exit 1; }

# The test programs print "[  SKIPPED ] Suite.Name: reason"; Google Test's own count of them ends in "tests.".
lines=$(grep -a '^\[  SKIPPED \] ' "$log" | grep -av '^\[  SKIPPED \] [0-9]* tests\?\.$' | sort -u || true)
count=$(grep -c . <<<"$lines" || true)
echo "Skipped in $1: $count"
[[ -n $lines ]] && sed 's/^\[  SKIPPED \] /  /' <<<"$lines"
silent=$(grep -av ': .*[^ ]' <<<"$lines" || true)
if [[ -n $silent ]]; then
    echo "Skipped without a reason:" >&2
    echo "$silent" >&2
    exit 1
fi
