#!/usr/bin/env bash
# Installs the Debian 12 packages the project needs. Usage: install-deps.sh build|package|test
# Does nothing for packages already present. Run it as anybody: when something is missing and
# this is not root, it installs through sudo (which asks for the password).
#   build:   compilers, Qt 6 and the libraries of the program
#   package: also the tools that build the Debian package
#   test:    also GoogleTest, clang (sanitizers, libFuzzer), the test servers and proxies and the
#            validators of the desktop entry and the metainfo
set -euo pipefail
profile=${1:-build}
REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
SUDO=""
# Called only when there is something to install.
need_root() {
    [ "$(id -u)" -eq 0 ] && return 0
    if ! command -v sudo >/dev/null 2>&1; then
        echo "install-deps.sh: installing Debian packages needs root, and sudo is not installed:" \
            "run this command as root once (su -c 'bash $REPO/scripts/install-deps.sh $profile')," \
            "or install sudo." >&2
        exit 1
    fi
    SUDO=sudo
}

build_pkgs=(cmake ninja-build g++ pkg-config qt6-base-dev libssl-dev libsqlite3-dev zlib1g-dev
            libcurl4-openssl-dev libxml2-dev libcli11-dev ca-certificates fonts-wqy-microhei)
# cpack's Debian generator: dpkg-shlibdeps computes the dependencies, file finds the programs.
package_pkgs=(dpkg-dev file)
# proftpd is the one FTP server installed as a package: vsftpd and pure-ftpd conflict with it
# ("Conflicts: ftp-server"), so scripts/test-env.sh runs them unpacked from their .deb files.
test_pkgs=(libgtest-dev libgmock-dev clang clang-format libclang-rt-14-dev ccache python3 openssl curl lftp
           iproute2 procps util-linux libpam-modules
           proftpd-core proftpd-mod-crypto python3-pyftpdlib python3-openssl libwrap0 libsodium23
           dante-server microsocks tinyproxy desktop-file-utils appstream)

pkgs=("${build_pkgs[@]}")
case $profile in
    build) ;;
    package) pkgs+=("${package_pkgs[@]}") ;;
    test) pkgs+=("${package_pkgs[@]}" "${test_pkgs[@]}") ;;
    *)
        echo "usage: install-deps.sh build|package|test" >&2
        exit 2
        ;;
esac

missing=()
for p in "${pkgs[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
updated=0
if [ ${#missing[@]} -gt 0 ]; then
    need_root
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
        if [ $updated = 0 ]; then
            need_root
            $SUDO apt-get update -qq
        fi
        # apt run by root drops privileges to _apt for downloads: let it write there. Anybody
        # else downloads as themselves, and the files stay theirs.
        if id _apt >/dev/null 2>&1 && [ "$(id -u)" -eq 0 ]; then chown _apt "$debs"; fi
        (cd "$debs" && apt-get download -qq vsftpd pure-ftpd)
    fi
fi
