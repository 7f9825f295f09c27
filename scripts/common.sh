# Shared by scripts/run and scripts/test: install what is missing, configure, build.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${KSG_BUILD_DIR:-$ROOT/build}"

# Debian packages the program and its engine need to build and run.
PACKAGES=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-multimedia-dev libgl-dev zlib1g-dev
    libavformat-dev libavcodec-dev libswresample-dev libavutil-dev
    libpocketsphinx-dev pocketsphinx-en-us qt6-translations-l10n librsvg2-bin
    wamerican
    gstreamer1.0-plugins-good gstreamer1.0-libav
)
# Needed to make the Debian package (scripts/package): dpkg-shlibdeps computes its
# dependencies, and CPack finds the executables with file.
PACKAGE_TOOLS=(dpkg-dev file)
# Needed by the tests and benchmarks only.
TEST_PACKAGES=(
    libbenchmark-dev espeak-ng flite ffmpeg nodejs pocketsphinx-testdata desktop-file-utils xdg-utils libglib2.0-bin
    pocketsphinx festival festvox-kallpc16k festvox-kdlpc16k festvox-us-slt-hts
    festvox-italp16k festvox-itapc16k festlex-ifd
    xvfb xauth imagemagick
    g++-mingw-w64-x86-64 wine64 wine
    clang-14 libclang-rt-14-dev qt6-l10n-tools
    "${PACKAGE_TOOLS[@]}" lintian appstream man-db
)

missing_packages() {
    local p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
    done
}

ensure_packages() {
    local missing
    missing=$(missing_packages "$@")
    [ -z "$missing" ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing: $(echo $missing)" >&2
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq
        # shellcheck disable=SC2086
        apt-get install -y -qq --no-install-recommends $missing >&2
    else
        echo "Missing Debian packages. Run as root:" >&2
        echo "  apt-get install -y $(echo $missing)" >&2
        exit 1
    fi
}

# The build's settings, the same for scripts/run and scripts/test: switching between the two
# changes no compile flag, so nothing is compiled again. Tests and benchmarks are only built
# when asked for (scripts/test), and parts whose packages are missing are left out until
# they are installed.
CONFIGURE_ARGS=(-DKSG_BUILD_TESTS=ON -DKSG_BUILD_BENCH=ON -DKSG_WERROR=ON)

# Configures the build folder once (again only when CMake's inputs changed), then builds
# the targets named, or everything.
#   build_project [TARGET...]
build_project() {
    local generator=()
    command -v ninja >/dev/null && generator=(-G Ninja)
    if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
        cmake -S "$ROOT" -B "$BUILD_DIR" "${generator[@]}" "${CONFIGURE_ARGS[@]}" >&2
    else
        cmake "$BUILD_DIR" "${CONFIGURE_ARGS[@]}" >/dev/null
    fi
    local targets=()
    [ $# -gt 0 ] && targets=(--target "$@")
    cmake --build "$BUILD_DIR" --parallel "$(nproc)" "${targets[@]}" >&2
}
