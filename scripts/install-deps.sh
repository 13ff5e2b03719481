#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the program need. Quick when they are
# already there: apt runs only when a package is missing.
set -euo pipefail

packages=(
    build-essential cmake ninja-build ccache pkg-config
    libgtest-dev libbenchmark-dev
    juce-modules-source juce-modules-source-data juce-tools
    libflac-dev libvorbis-dev libogg-dev libasound2-dev libjack-jackd2-dev libglib2.0-dev
    xvfb xauth xfonts-base twm xdotool imagemagick x11-utils libx11-dev libfreetype-dev
    jackd2
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

as_root=()
if [ "$(id -u)" -ne 0 ]; then
    as_root=(sudo)
fi

echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
