#!/usr/bin/env bash
# Installs the Debian 12 packages the project needs. Usage: install-deps.sh build|test
# Works as root and through sudo; does nothing for packages already present.
#   build: compilers, Qt 6 and the libraries of the program
#   test:  also GoogleTest, clang (sanitizers, libFuzzer), the test servers and proxies
set -euo pipefail
profile=${1:-build}
REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo

build_pkgs=(cmake ninja-build g++ pkg-config qt6-base-dev libssl-dev libsqlite3-dev zlib1g-dev
            libcurl4-openssl-dev libxml2-dev libcli11-dev ca-certificates fonts-wqy-microhei)
# proftpd is the one FTP server installed as a package: vsftpd and pure-ftpd conflict with it
# ("Conflicts: ftp-server"), so scripts/test-env.sh runs them unpacked from their .deb files.
test_pkgs=(libgtest-dev libgmock-dev clang libclang-rt-14-dev ccache python3 openssl curl lftp
           iproute2 procps util-linux libpam-modules
           proftpd-core proftpd-mod-crypto python3-pyftpdlib python3-openssl libwrap0 libsodium23
           dante-server microsocks tinyproxy)

pkgs=("${build_pkgs[@]}")
[ "$profile" = test ] && pkgs+=("${test_pkgs[@]}")

missing=()
for p in "${pkgs[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
updated=0
if [ ${#missing[@]} -gt 0 ]; then
    $SUDO apt-get update -qq
    updated=1
    # policy-rc.d (where present) keeps the new servers from starting on their default ports.
    $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ "$profile" = test ]; then
    # The .deb files of vsftpd and pure-ftpd, kept in the checkout (git-ignored).
    debs=${TARNWICK_DEB_CACHE:-$REPO/.cache/debs}
    if ! ls "$debs"/vsftpd_*.deb "$debs"/pure-ftpd_*.deb >/dev/null 2>&1; then
        mkdir -p "$debs"
        [ $updated = 1 ] || $SUDO apt-get update -qq
        # apt drops privileges to _apt for downloads: let it write there.
        if id _apt >/dev/null 2>&1 && [ "$(id -u)" -eq 0 ]; then chown _apt "$debs"; fi
        (cd "$debs" && $SUDO apt-get download -qq vsftpd pure-ftpd)
    fi
fi
