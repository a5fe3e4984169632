#!/bin/sh
# Installs the Debian packages the build needs, only those that are missing.
# clang and its libFuzzer runtime (libclang-rt-dev, which pulls the runtime
# of Debian's default clang) build the fuzz targets, with ninja-build.
set -eu
PKGS="build-essential cmake pkg-config libgtest-dev libwxgtk3.2-dev libboost-regex-dev libxml2-dev libxml2-utils time clang libclang-rt-dev ninja-build"
missing=""
for p in $PKGS; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done
if [ -n "$missing" ]; then
    SUDO=""
    if [ "$(id -u)" != "0" ]; then SUDO="sudo"; fi
    echo "Installing:$missing"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing >/dev/null
fi
