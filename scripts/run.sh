#!/usr/bin/env bash
# Installs what is needed, builds everything in release form and says where the artefacts are.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

"$repo_root/scripts/install-deps.sh"
configure_and_build release -DCMAKE_BUILD_TYPE=Release

echo
echo "Built:"
echo "  engine library:   $build_root/release/engine/libpexa_engine.a"
echo "  engine benchmark: $build_root/release/bench/pexa_engine_bench"
