#!/usr/bin/env bash
# The first thing to run: builds the library and its example hosts, starts the echo server on a free loopback port,
# sends it plain, compressed and enciphered requests through the client engine, shows what came back, and stops the
# server again.
set -euo pipefail
source "$(dirname "$0")/common.sh"
source "$PAVLET_ROOT/scripts/echo_steps.sh"

bin=$PAVLET_ROOT/build/release/bin
echo_work=$(mktemp -d)
# The compiler's output stays out of the way unless the build fails.
if ! "$PAVLET_ROOT/scripts/build.sh" >"$echo_work/build.log"; then
    tail -n 40 "$echo_work/build.log" >&2
    say "The build failed; the lines above are the end of its output"
    rm -rf "$echo_work"
    exit 1
fi
finish() {
    echo_stop_server
    rm -rf "$echo_work"
}
trap finish EXIT

echo_start_server "" "$bin/echo_server"
say "The echo server (process $echo_server_pid) listens on 127.0.0.1:$echo_port"
echo_talk "" "$bin/echo_client"
say "Stopping the echo server"
