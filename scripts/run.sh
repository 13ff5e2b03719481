#!/usr/bin/env bash
# Installs what is needed, builds everything in release form, installs the VST3 plug-in into
# ~/.vst3 (where Linux hosts look for VST3 plug-ins), says where the artefacts are and starts the
# standalone program in the background on the user's display.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

"$repo_root/scripts/install-deps.sh"
configure_and_build release -DCMAKE_BUILD_TYPE=Release

bundle_name="Quorvel Pexa.vst3"
program="$build_root/release/standalone/quorvel-pexa"
bundle="$build_root/release/vst3/pexa_vst3_artefacts/Release/VST3/$bundle_name"
vst3_folder="$HOME/.vst3"
mkdir -p "$vst3_folder"
rm -rf "${vst3_folder:?}/$bundle_name"
cp -R "$bundle" "$vst3_folder/"

echo
echo "Built:"
echo "  VST3 plug-in:     $bundle"
echo "  installed as:     $vst3_folder/$bundle_name"
echo "  program:          $program"
echo "  engine benchmark: $build_root/release/bench/pexa_engine_bench"
echo

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    nohup "$program" >/dev/null 2>&1 &
    echo "Started the program on display $DISPLAY (process $!)."
else
    echo "No display to show the program on (DISPLAY is not set or cannot be reached)."
    echo "Start it later from a desktop session with:"
    echo "  \"$program\" &"
fi
