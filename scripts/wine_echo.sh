#!/usr/bin/env bash
# The demo's conversation across the two targets: both ends under Wine, a Windows client against the Linux server,
# and a Linux client against the Windows server. Needs a Linux build and a Windows build with their example hosts.
#     scripts/wine_echo.sh [WINDOWS_BUILD [LINUX_BUILD]]     (defaults: build/windows64 and build/release)
set -euo pipefail
source "$(dirname "$0")/common.sh"
source "$PAVLET_ROOT/scripts/echo_steps.sh"

windows=${1:-$PAVLET_ROOT/build/windows64}/bin
linux=${2:-$PAVLET_ROOT/build/release}/bin
wine=$PAVLET_ROOT/scripts/wine.sh
echo_work=$(mktemp -d)
finish() {
    echo_stop_server
    rm -rf "$echo_work"
}
trap finish EXIT

# Windows programs get their key files' paths on drive Z:, which Wine maps to the root of the Linux tree.
converse() {
    local title=$1 server=$2 client_end=$3
    local -a server_command client_command
    local server_prefix='' client_prefix=''
    if [[ $server == windows ]]; then
        server_command=("$wine" "$windows/echo_server.exe")
        server_prefix=Z:
    else
        server_command=("$linux/echo_server")
    fi
    if [[ $client_end == windows ]]; then
        client_command=("$wine" "$windows/echo_client.exe")
        client_prefix=Z:
    else
        client_command=("$linux/echo_client")
    fi
    rm -f "$echo_work"/*.key
    echo_start_server "$server_prefix" "${server_command[@]}"
    say "$title: the $server echo server (process $echo_server_pid) listens on 127.0.0.1:$echo_port"
    echo_talk "$client_prefix" "${client_command[@]}"
    echo_stop_server
}

converse "The demo under Wine" windows windows
converse "A Windows client and a Linux server" linux windows
converse "A Linux client and a Windows server" windows linux
