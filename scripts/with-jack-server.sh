#!/usr/bin/env bash
# Runs a command beside a private JACK server with its dummy backend, a real-time-paced sound card
# without hardware: with-jack-server.sh COMMAND [ARGS...]. The server has a name of its own
# (JACK_DEFAULT_SERVER, exported to the command), so it never meets a user's server; it is stopped
# when the command ends. Fails at once when the server does not start.
set -euo pipefail

export JACK_DEFAULT_SERVER="pexa-test-$$"
export JACK_NO_START_SERVER=1   # nothing may start a server of its own instead
log="$(mktemp -t pexa-jackd.XXXXXX)"

# A client may hold its process callback for seconds without being dropped: a sanitizer build
# writes its first report there (reading debug information), and dropping the client then closes
# it in the middle of the report.
jackd --no-realtime -t 10000 -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$log" 2>&1 &
jack_pid=$!
stop_server() {
    kill "$jack_pid" 2>/dev/null || true
    wait "$jack_pid" 2>/dev/null || true
    rm -f "$log"
}
trap stop_server EXIT

for _ in $(seq 1 100); do
    if jack_lsp >/dev/null 2>&1; then
        break
    fi
    if ! kill -0 "$jack_pid" 2>/dev/null; then
        break
    fi
    sleep 0.1
done
if ! jack_lsp >/dev/null 2>&1; then
    echo "The JACK server \"$JACK_DEFAULT_SERVER\" did not start:" >&2
    cat "$log" >&2
    exit 1
fi
echo "JACK server \"$JACK_DEFAULT_SERVER\" running (dummy backend, 48000 Hz, 256 samples)."

"$@"
