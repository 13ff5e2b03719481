#!/usr/bin/env bash
# Installs what is needed, builds everything in release form, installs the VST3 plug-in into
# ~/.vst3 (where Linux hosts look for VST3 plug-ins) and says where the artefacts are.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

"$repo_root/scripts/install-deps.sh"
configure_and_build release -DCMAKE_BUILD_TYPE=Release

bundle_name="Quorvel Pexa.vst3"
bundle="$build_root/release/vst3/pexa_vst3_artefacts/Release/VST3/$bundle_name"
vst3_folder="$HOME/.vst3"
mkdir -p "$vst3_folder"
rm -rf "${vst3_folder:?}/$bundle_name"
cp -R "$bundle" "$vst3_folder/"

echo
echo "Built:"
echo "  VST3 plug-in:     $bundle"
echo "  installed as:     $vst3_folder/$bundle_name"
echo "  engine benchmark: $build_root/release/bench/pexa_engine_bench"
