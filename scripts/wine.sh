#!/usr/bin/env bash
# Runs a Windows program under Wine with code page 936, in a Wine prefix of the project's own.
#     scripts/wine.sh PROGRAM.exe [ARGUMENTS...]
# A 32-bit program needs Wine's 32-bit loader, which Debian ships apart, as the i386 package wine32; without it the
# script says so and ends with status 127.
set -euo pipefail

home=${PAVLET_WINE_HOME:-$(cd "$(dirname "$0")/.." && pwd)/build/wine}
export WINEPREFIX=$home/prefix WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml,winedbg.exe="
unset DISPLAY WAYLAND_DISPLAY

# The machine field of a PE file's header: 014c for 32-bit x86, 8664 for x86-64.
pe_machine() {
    local header
    header=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')
    od -An -tx2 -j$((header + 4)) -N2 "$1" | tr -d ' '
}

if [[ -f ${1:-} && $(pe_machine "$1") == 014c ]]; then
    wine=$(command -v /usr/lib/wine/wine) || {
        echo "$1 is a 32-bit program, and Wine's 32-bit loader (package wine32:i386) is not installed" >&2
        exit 127
    }
else
    wine=$(command -v /usr/lib/wine/wine64 || command -v wine64 || command -v wine)
fi
in_chinese_locale() { env LOCPATH="$home/locales" LC_ALL=zh_CN.UTF-8 "$@"; }

# A prefix holds the system folders of the loaders that were there when it was made: one made before the 32-bit
# loader was installed cannot start 32-bit programs. So the marker names the loaders, and the prefix is made again
# when they change.
loaders=$(for loader in /usr/lib/wine/wine64 /usr/lib/wine/wine; do if [[ -x $loader ]]; then echo "$loader"; fi; done)
mkdir -p "$home/locales"
(
    flock 9
    [[ -e $home/ready && $(cat "$home/ready") == "$loaders" ]] && exit
    if [[ -e $WINEPREFIX ]]; then
        "$(command -v /usr/lib/wine/wineserver || command -v wineserver)" -k 2>/dev/null || true
        rm -rf "$WINEPREFIX"
    fi
    localedef -i zh_CN -f UTF-8 "$home/locales/zh_CN.UTF-8"
    in_chinese_locale "$wine" wineboot --init >/dev/null 2>&1 9>&-
    echo "$loaders" >"$home/ready"
) 9>"$home/lock"

# Wine's own processes (services, devices) start with the first program and stay while any runs; started by that
# program, they would hold its output open, and whoever waits for that output would wait for every other program of
# the prefix too. Starting them here first, detached, keeps each program's output its own.
in_chinese_locale "$wine" wineboot </dev/null >/dev/null 2>&1 || true

exec env LOCPATH="$home/locales" LC_ALL=zh_CN.UTF-8 "$wine" "$@"
