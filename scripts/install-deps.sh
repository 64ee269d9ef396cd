#!/usr/bin/env bash
# Installs the Debian 12 packages the project needs. Usage: install-deps.sh build|test
# Works as root and through sudo; does nothing for packages already present.
set -euo pipefail
profile=${1:-build}
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo

build_pkgs=(cmake ninja-build g++ pkg-config qt6-base-dev libssl-dev libsqlite3-dev zlib1g-dev
            libcurl4-openssl-dev libxml2-dev ca-certificates fonts-wqy-microhei)
test_pkgs=(libgtest-dev libgmock-dev clang libclang-rt-14-dev python3 openssl curl lftp
           proftpd-core proftpd-mod-crypto python3-pyftpdlib python3-openssl libwrap0 libsodium23
           dante-server microsocks tinyproxy)

pkgs=("${build_pkgs[@]}")
[ "$profile" = test ] && pkgs+=("${test_pkgs[@]}")

missing=()
for p in "${pkgs[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    $SUDO apt-get update -qq
    $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi
