#!/usr/bin/env bash
# Runs a command on a virtual X display with a window manager, so that tests may show real
# top-level windows: with-display.sh COMMAND [ARGS...]. Without a window manager a JUCE window
# shown outside a JUCE application dies of an X error on a bare Xvfb.
set -euo pipefail
repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

if [ "${1:-}" != "--inside" ]; then
    exec xvfb-run -a -s "-screen 0 1400x1000x24" "${BASH_SOURCE[0]}" --inside "$@"
fi
shift

LC_ALL=C twm -f "$repo_root/tests/support/twmrc" &
twm_pid=$!
trap 'kill "$twm_pid" 2>/dev/null || true; wait "$twm_pid" 2>/dev/null || true' EXIT

# twm is ready once it has made its own windows under the root.
for _ in $(seq 1 100); do
    if xwininfo -root -children | grep -Eq '^ +[1-9][0-9]* child'; then
        break
    fi
    sleep 0.1
done

"$@"
