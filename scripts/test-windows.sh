#!/usr/bin/env bash
# The Windows stage of the CI: cross-builds the programs for 32-bit Windows
# (as shipped) and 64-bit Windows, checks that the player imports only the
# system's DLLs, and runs the unit tests and the player's end-to-end test
# under Wine: on the 32-bit build where this kernel runs 32-bit programs,
# otherwise on the 64-bit one.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-windows.sh
flags=(-G Ninja -DQUARLEN_BENCH=OFF -DQUARLEN_WERROR=ON)
jobs=$(nproc)
if /usr/lib/wine/wine --version >/dev/null 2>&1; then tested=i686; else tested=x86_64; fi
for arch in i686 x86_64; do
  # The tests are built only where they run.
  tests=OFF
  [ $arch = $tested ] && tests=ON
  cmake -S . -B "build-ci-win-$arch" "${flags[@]}" -DQUARLEN_TESTS=$tests \
    -DCMAKE_TOOLCHAIN_FILE="cmake/mingw-w64-$arch.cmake"
  cmake --build "build-ci-win-$arch" -j "$jobs"
  imports=$("$arch-w64-mingw32-objdump" -p "build-ci-win-$arch/quarlen.exe" | awk '/DLL Name/ {print $3}')
  echo "quarlen.exe ($arch) imports:" $imports
  for dll in $imports; do
    case ${dll,,} in
      kernel32.dll | user32.dll | gdi32.dll | ole32.dll | oleaut32.dll | msvcrt.dll | advapi32.dll) ;;
      *) echo "quarlen.exe ($arch) needs $dll"; exit 1 ;;
    esac
  done
done
arch=$tested
echo "== tests under Wine: $arch"
export WINEPREFIX=$PWD/build-ci-win-$arch/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml="
[ $arch = i686 ] && export WINEARCH=win32 || export WINEARCH=win64
wine=$(grep '^QUARLEN_WINE:' "build-ci-win-$arch/CMakeCache.txt" | cut -d= -f2)
wineserver=$(dirname "$wine")/wineserver
"$wine" wineboot -i >/dev/null 2>&1 || true
"$wineserver" -w
"$wineserver" -p5
trap '"$wineserver" -k 2>/dev/null || true' EXIT
# The end-to-end test builds a Windows player with the Linux quarlen-pack
# too, where the main stage has built it.
[ -x build-ci-release/quarlen-pack ] && export QUARLEN_HOST_PACK=$PWD/build-ci-release/quarlen-pack
# Wine's server connection drops now and then ("wine client error: recvmsg"),
# failing whatever test runs then: a failed test gets one more run.
ctest --test-dir "build-ci-win-$arch" --output-on-failure --timeout 600 -j "$jobs" \
  --repeat until-pass:2
