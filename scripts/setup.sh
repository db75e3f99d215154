#!/usr/bin/env bash
# Installs what building and testing need on a Debian 12 machine (as root).
set -euo pipefail
packages=(build-essential cmake ninja-build pkg-config zlib1g-dev libisal-dev libgtest-dev
          # the newer compression methods (bzip2, LZMA and XZ, Zstandard)
          libbz2-dev liblzma-dev libzstd-dev
          clang libclang-rt-14-dev clang-format zip unzip 7zip libarchive-tools
          # the sample publication, the benchmarks' data generators; the benchmarks' timer
          python3 hyperfine
          # the player (GTK 3 + WebKitGTK) and its end-to-end test under a virtual X server
          libgtk-3-dev libwebkit2gtk-4.1-dev xvfb openbox xdotool wmctrl x11-utils imagemagick)
# The build fetches Ruffle with npm; a machine that has Node.js from elsewhere keeps it.
command -v npm >/dev/null || packages+=(nodejs npm)
source "$(dirname "$0")/install-missing.sh"
install_missing "${packages[@]}"
# The Windows cross build and Wine, for the Windows stage of the tests.
bash "$(dirname "$0")/setup-windows.sh"
