# Shared by scripts/run and scripts/test: installs what the build needs and configures a build folder.
set -euo pipefail

TOP=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
PACKAGES=(cmake ninja-build g++ pkg-config ccache clang clang-format lld
          qt6-base-dev libzip-dev zlib1g-dev
          libgtest-dev libgmock-dev libbenchmark-dev libsqlite3-dev
          fonts-dejavu-core)
# What the end-to-end test drives the real program with: a virtual screen, a window manager,
# input, the clipboard, window facts and screen pictures; the text of printed PDF pages.
TEST_PACKAGES=(xvfb xauth openbox xdotool xclip x11-utils x11-apps poppler-utils)

# install_packages [more packages...]: the build's packages and the given ones, when missing.
install_packages() {
    local missing=()
    for p in "${PACKAGES[@]}" "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# configure_build <folder> <cmake arguments...>
configure_build() {
    local dir=$1
    shift
    cmake -S "$TOP" -B "$dir" -G Ninja "$@"
}

build_jobs() {
    nproc 2>/dev/null || echo 2
}

# check_format: every tracked C++ source must be as clang-format writes it.
check_format() {
    local files
    mapfile -t files < <(git -C "$TOP" ls-files '*.cpp' '*.h')
    [ ${#files[@]} -eq 0 ] && return 0
    (cd "$TOP" && clang-format --dry-run --Werror "${files[@]}")
}
