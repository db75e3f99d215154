#!/usr/bin/env bash
# Installs what the Windows cross build and its tests under Wine need on a
# Debian 12 machine (as root): MinGW-w64 for i686 (the program as shipped) and
# x86_64, zlib for both, and Wine, 32-bit and 64-bit. A kernel that cannot run
# 32-bit Linux programs gets no 32-bit Wine; the tests then run the 64-bit build.
set -euo pipefail
packages=(g++-mingw-w64-i686 g++-mingw-w64-x86-64 libz-mingw-w64-dev wine wine64 fonts-wine
          xvfb imagemagick)
if dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386; then
  packages+=(wine32:i386)
fi
source "$(dirname "$0")/install-missing.sh"
install_missing "${packages[@]}"
