# Shared settings of the build scripts; sourced, not run.
repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_root="$repo_root/build"
jobs="$(nproc)"

# ccache: JUCE's core uses __DATE__/__TIME__, and paths are made relative so that clones share hits.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-time_macros}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$repo_root}"

# Configures and builds one configuration: configure_and_build <name> [cmake options...]
configure_and_build() {
    local name="$1"
    shift
    cmake -S "$repo_root" -B "$build_root/$name" -G Ninja "$@"
    cmake --build "$build_root/$name" -j "$jobs"
}
