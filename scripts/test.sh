#!/usr/bin/env bash
# Installs what is needed, then builds and runs every test configuration: the plain build, the
# AddressSanitizer + UndefinedBehaviorSanitizer build and the ThreadSanitizer build (the two
# sanitizers cannot share a build). JUCE is compiled inside each build, so the sanitizers see it
# too. The tests load the plug-in from the build tree; nothing is installed. Everything runs on
# one virtual X display with a window manager, where tests may show real windows, beside a private
# JACK server with its dummy backend, where the standalone program and its tests play audio.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

if [ "${1:-}" != "--on-display" ]; then
    "$repo_root/scripts/install-deps.sh"
    exec "$repo_root/scripts/with-display.sh" "$repo_root/scripts/with-jack-server.sh" "${BASH_SOURCE[0]}" --on-display
fi

run_tests() {
    local name="$1"
    shift
    echo "=== $name ==="
    local started=$SECONDS
    configure_and_build "$name" "$@"
    ctest --test-dir "$build_root/$name" --output-on-failure -j "$jobs" --timeout 900
    echo "=== $name: $((SECONDS - started)) s ==="
}

run_tests plain -DCMAKE_BUILD_TYPE=RelWithDebInfo
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    run_tests asan -DCMAKE_BUILD_TYPE=Debug -DPEXA_SANITIZER=address -DPEXA_BUILD_BENCHMARKS=OFF
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$repo_root/tests/support/tsan-suppressions.txt" \
    run_tests tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPEXA_SANITIZER=thread -DPEXA_BUILD_BENCHMARKS=OFF

echo "All test configurations passed."
