#!/usr/bin/env bash
# Runs a 64-bit Windows program under Wine with code page 936, in a Wine prefix of the project's own.
set -euo pipefail

home=${PAVLET_WINE_HOME:-$(cd "$(dirname "$0")/.." && pwd)/build/wine}
export WINEPREFIX=$home/prefix WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml,winedbg.exe="
unset DISPLAY WAYLAND_DISPLAY

in_chinese_locale() { LOCPATH=$home/locales LC_ALL=zh_CN.UTF-8 "$@"; }
wine=$(command -v /usr/lib/wine/wine64 || command -v wine)

mkdir -p "$home/locales"
(
    flock 9
    [[ -e $home/ready ]] && exit
    localedef -i zh_CN -f UTF-8 "$home/locales/zh_CN.UTF-8"
    in_chinese_locale "$wine" wineboot --init >/dev/null 2>&1 9>&-
    touch "$home/ready"
) 9>"$home/lock"

LOCPATH=$home/locales LC_ALL=zh_CN.UTF-8 exec "$wine" "$@"
