#!/usr/bin/env bash
# The first thing to run: builds the library and its example hosts, starts the echo server on a free loopback port,
# sends it plain, compressed and enciphered requests through the client engine, shows what came back, and stops the
# server again.
set -euo pipefail
source "$(dirname "$0")/common.sh"

"$PAVLET_ROOT/scripts/build.sh" >/dev/null
bin=$PAVLET_ROOT/build/release/bin
work=$(mktemp -d)
server=
stop_server() {
    if [[ -n $server ]]; then
        kill "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap stop_server EXIT

keys=(--blowfish-key demo-blowfish-key --des-key demo-des-phrase)
"$bin/echo_server" --port 0 "${keys[@]}" --key-file "$work/server.key" >"$work/server.out" 2>&1 &
server=$!
for _ in $(seq 100); do
    grep -q 'listening on' "$work/server.out" && break
    sleep 0.1
done
port=$(awk '/listening on/ {print $3}' "$work/server.out")
[[ -n $port ]] || { cat "$work/server.out" >&2; exit 1; }
say "The echo server (process $server) listens on 127.0.0.1:$port"

ask() {
    local what=$1
    shift
    local answer
    answer=$("$bin/echo_client" --port "$port" "${keys[@]}" "$@")
    printf '  %-44s %s\n' "$what" "${answer:0:60}"
}
long=$(printf 'the same words again and again, %.0s' {1..30})
ask "plain:" "hello from the client"
ask "compressed (${#long} bytes, zlib):" --compress 100 "$long"
ask "Blowfish:" --encrypt blowfish "hello under Blowfish"
ask "triple DES:" --encrypt des "hello under triple DES"
ask "RSA key exchange, then the session cipher:" --encrypt session --key-file "$work/client.key" \
    "hello under the session key"
say "Stopping the echo server"
