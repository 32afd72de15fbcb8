#!/usr/bin/env bash
# Fails when a module includes one that does not lie below it. The layers, lowest first; modules on one layer (the
# two engines) may not include each other:
#   platform | foundation | crypto | wire | server client | transfer | documents | database | host
# Public headers are include/pavlet/<module>/, sources src/<module>/; an include names its module either way,
# as "pavlet/<module>/..." or, for a source's private header, "<module>/...".
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A layer=([platform]=0 [foundation]=1 [crypto]=2 [wire]=3 [server]=4 [client]=4 [transfer]=5
    [documents]=6 [database]=7 [host]=8)

status=0
for root in include/pavlet src; do
    for folder in "$root"/*/; do
        module=$(basename "$folder")
        [[ -v layer[$module] ]] || continue
        while IFS=: read -r file line target; do
            used=${target#pavlet/}
            used=${used%%/*}
            [[ $used == "$module" || ! -v layer[$used] ]] && continue
            if ((layer[$used] >= layer[$module])); then
                echo "$file:$line: $module includes $target from $used, which is not below it" >&2
                status=1
            fi
        done < <(grep -rnoE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<][^">]+' "$folder" |
            sed -E 's/^([^:]+):([0-9]+):.*["<]/\1:\2:/')
    done
done
((status == 0)) && echo "Every module includes only the ones below it"
exit $status
