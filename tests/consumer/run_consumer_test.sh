#!/usr/bin/env bash
# Installs the build tree under a fresh prefix, builds tests/consumer against it with find_package,
# runs one headless launch of the game and checks the pkg-config file.
# Usage: run_consumer_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 src=$2
work=$(mktemp -d /tmp/vesmora-consumer.XXXXXX)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in lib/libvesmora.so.0 include/vesmora/VesmoraVersion.h include/vesmora/game/app/AppDelegate.h \
         include/vesmora/engine/core/Node.h lib/cmake/Vesmora/VesmoraConfig.cmake lib/pkgconfig/vesmora.pc \
         bin/vesmora bin/vesmora-server share/vesmora/resources/GameConfig/Chinese.plist \
         share/doc/vesmora/sdk/LICENSE share/doc/vesmora/server/THIRD-PARTY-NOTICES.md; do
  [ -e "$prefix/$f" ] || { echo "consumer: $f not installed"; exit 1; }
done
# Only the public headers, each of which compiles on its own.
[ ! -e "$prefix/include/vesmora/game/net/CDataManager.h" ] || { echo "consumer: an internal header is installed"; exit 1; }
cflags=$(PKG_CONFIG_PATH=$prefix/lib/pkgconfig pkg-config --cflags vesmora sdl2 glesv2)
for h in $(cd "$prefix/include/vesmora" && find engine game -name '*.h'); do
  echo "#include \"$h\"" | c++ -std=c++20 -fsyntax-only $cflags -x c++ - \
    || { echo "consumer: $h does not compile on its own"; exit 1; }
done
cmake -S "$src/tests/consumer" -B "$work/build" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/build" -j2 >/dev/null
mkdir -p "$work/writable"
SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy \
  "$work/build/vesmora_consumer" "$prefix/share/vesmora/resources" "$work/writable/" "$work/shot.png"
[ -s "$work/shot.png" ] || { echo "consumer: no screenshot"; exit 1; }
# The installed player reports its version and finds its own resources.
"$prefix/bin/vesmora" --version | grep -q "^vesmora [0-9]"
"$prefix/bin/vesmora-server" --version | grep -q "^vesmora-server [0-9]"
PKG_CONFIG_PATH=$prefix/lib/pkgconfig pkg-config --cflags --libs vesmora | grep -q -- "-lvesmora"
echo "consumer: ok"
