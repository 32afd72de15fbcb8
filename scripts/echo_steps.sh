# The demo's conversation with the echo server, for any server and client program: the Linux ones, or the Windows
# ones under Wine. Sourced, never run; the caller owns the folder in $echo_work and calls echo_stop_server at the end.
#     echo_start_server PATH_PREFIX COMMAND...  starts the server on a free loopback port; sets echo_server_pid, echo_port
#     echo_talk PATH_PREFIX COMMAND...          sends the demo's requests with that client and checks each answer
# Key files are named $echo_work/NAME with PATH_PREFIX in front: a Windows program reads "/tmp/x" as Z:\tmp\x.

echo_keys=(--blowfish-key demo-blowfish-key --des-key demo-des-phrase)
echo_server_pid=
echo_port=

# Wine needs some seconds to start a program in a new prefix.
echo_start_server() {
    local path_prefix=$1
    shift
    local out=$echo_work/server.out
    "$@" --port 0 "${echo_keys[@]}" --key-file "$path_prefix$echo_work/server.key" >"$out" 2>&1 &
    echo_server_pid=$!
    local _
    for _ in $(seq 600); do
        grep -q 'listening on' "$out" && break
        kill -0 "$echo_server_pid" 2>/dev/null || break
        sleep 0.1
    done
    echo_port=$(awk '/listening on/ {print $3}' "$out" | tr -d '\r')
    if [[ -z $echo_port ]]; then
        echo "The echo server did not start:" >&2
        cat "$out" >&2
        return 1
    fi
}

echo_stop_server() {
    [[ -n $echo_server_pid ]] || return 0
    kill "$echo_server_pid" 2>/dev/null || true
    wait "$echo_server_pid" 2>/dev/null || true
    echo_server_pid=
}

# Prints each answer's start beside what was asked; an answer that is not the text sent fails the conversation.
echo_talk() {
    local path_prefix=$1
    shift
    local -a client=("$@")
    local long
    long=$(printf 'the same words again and again, %.0s' {1..30})
    local -a steps=(
        "plain:|hello from the client|"
        "compressed (${#long} bytes, zlib):|$long|--compress 100"
        "Blowfish:|hello under Blowfish|--encrypt blowfish"
        "triple DES:|hello under triple DES|--encrypt des"
        "RSA key exchange, then the session cipher:|hello under the session key|--encrypt session --key-file $path_prefix$echo_work/client.key"
    )
    local step what text options answer failed=0
    for step in "${steps[@]}"; do
        IFS='|' read -r what text options <<<"$step"
        # shellcheck disable=SC2086  # the options are words without spaces
        answer=$("${client[@]}" --port "$echo_port" "${echo_keys[@]}" $options "$text" | tr -d '\r') || answer=
        printf '  %-44s %s\n' "$what" "${answer:0:60}"
        if [[ $answer != "$text" ]]; then
            echo "  the answer is not the text sent" >&2
            failed=1
        fi
    done
    return $failed
}
