#!/usr/bin/env bash
# Builds the Debian package of the program: build-package/tarnwick_<version>_<arch>.deb.
#   bash scripts/package.sh
# Then install it as root (through sudo otherwise):  apt install ./build-package/tarnwick_*.deb
# Its dependencies come from dpkg-shlibdeps; removing it (apt remove tarnwick) leaves only the
# people's own data folders (~/.local/share/tarnwick).
# Settings (environment): TARNWICK_PACKAGE_DIR (build folder, default build-package/),
# TARNWICK_JOBS (default: the number of cores).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh package
dir=${TARNWICK_PACKAGE_DIR:-build-package}
launcher=()
if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$dir" -G Ninja "${launcher[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWICK_TESTS=OFF >/dev/null
cmake --build "$dir" --parallel "${TARNWICK_JOBS:-$(nproc)}"
rm -f "$dir"/tarnwick_*.deb
cpack --config "$dir/CPackConfig.cmake" -B "$dir" >"$dir/cpack.log" || {
    cat "$dir/cpack.log"
    exit 1
}
rm -rf "$dir/_CPack_Packages"
debs=("$dir"/tarnwick_*.deb)
echo "${debs[0]}"
