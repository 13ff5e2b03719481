#!/usr/bin/env bash
# Builds this checkout's measuring tools (pexa_tuning_accuracy, pexa_engine_bench) against the engine
# of an earlier commit, so that "before" and "after" figures come from the same voices and the same
# judging: a detached worktree at COMMIT gets this checkout's bench/ tools and tests/signals, and is
# built in DIR/build/plain. A DIR that exists already is refreshed and rebuilt on its own commit.
# Usage: bench/build-baseline.sh COMMIT DIR
set -euo pipefail
[[ $# -eq 2 ]] || { echo "usage: $0 COMMIT DIR" >&2; exit 2; }
commit="$1"
dir="$2"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

[[ -d "$dir" ]] || git -C "$here" worktree add --detach "$dir" "$commit"
cp "$here"/bench/{TuningAccuracy.cpp,NaturalSweep.*,NaturalNote.*,HardTune.h,EngineBenchmark.cpp} "$dir/bench/"
cp "$here"/tests/signals/* "$dir/tests/signals/"
# The tool's source files as this checkout lists them; older trees may not link the threads library.
sources="$(grep '^add_executable(pexa_tuning_accuracy ' "$here/bench/CMakeLists.txt")"
sed -i -e "s/^add_executable(pexa_tuning_accuracy .*)\$/$sources/" \
    -e 's/^target_link_libraries(pexa_tuning_accuracy PRIVATE pexa_engine pexa_test_signals pexa_pitch_estimate)$/find_package(Threads REQUIRED)\ntarget_link_libraries(pexa_tuning_accuracy PRIVATE pexa_engine pexa_test_signals pexa_pitch_estimate Threads::Threads)/' \
    "$dir/bench/CMakeLists.txt"
grep -q 'FormantSets.cpp' "$dir/tests/signals/CMakeLists.txt"
# The engine benchmark prints the processor's model through the shared reader, which older trees lack.
cp "$here"/bench/support/CpuModel.{h,cpp} "$dir/bench/support/"
if ! grep -q 'pexa_cpu_model' "$dir/bench/CMakeLists.txt"; then
    sed -i -e 's|^find_package(benchmark REQUIRED)$|&\n\nadd_library(pexa_cpu_model STATIC support/CpuModel.cpp)\ntarget_include_directories(pexa_cpu_model PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/support)|' \
        -e 's|^target_link_libraries(pexa_engine_bench PRIVATE pexa_engine pexa_test_signals |&pexa_cpu_model |' \
        "$dir/bench/CMakeLists.txt"
fi

source "$dir/scripts/env.sh"
cmake -S "$dir" -B "$dir/build/plain" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build "$dir/build/plain" -j 4 --target pexa_tuning_accuracy pexa_engine_bench
echo "built $dir/build/plain/bench/pexa_tuning_accuracy and pexa_engine_bench on the engine of $(git -C "$dir" rev-parse --short HEAD)"
