#!/usr/bin/env bash
# Builds tests/consumer with the library as a subproject (add_subdirectory), the way a studio's tree
# holds it, while every package only the server, player, tools, tests, benchmarks, video or JNI need
# is made impossible to find; then runs one headless launch of the game.
# Usage: run_subproject_test.sh SOURCE_DIR RESOURCES_DIR
set -euo pipefail
src=$1 resources=$2
work=$(mktemp -d /tmp/vesmora-subproject.XXXXXX)
trap 'rm -rf "$work"' EXIT
# pkg-config that knows only the library's own dependencies.
cat >"$work/pkg-config" <<'WRAP'
#!/bin/sh
for a in "$@"; do
  case "$a" in
    libpq*|sqlite3*|libav*|libsw*|cpp-httplib*|librsvg*|cairo*|openssl*|benchmark*|gtest*|gmock*)
      echo "pkg-config (library-only test): $a is hidden" >&2; exit 1 ;;
  esac
done
exec /usr/bin/pkg-config "$@"
WRAP
chmod +x "$work/pkg-config"
cmake -S "$src/tests/consumer/subproject" -B "$work/build" -DVESMORA_SOURCE_DIR="$src" \
      -DPKG_CONFIG_EXECUTABLE="$work/pkg-config" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
      -DCMAKE_DISABLE_FIND_PACKAGE_JNI=ON -DCMAKE_DISABLE_FIND_PACKAGE_Java=ON \
      -DCMAKE_DISABLE_FIND_PACKAGE_Python3=ON >"$work/configure.log" 2>&1 \
  || { cat "$work/configure.log"; echo "subproject: configure failed"; exit 1; }
cmake --build "$work/build" -j"${VESMORA_TEST_JOBS:-$(nproc)}" --target vesmora_consumer >"$work/build.log" 2>&1 \
  || { tail -40 "$work/build.log"; echo "subproject: build failed"; exit 1; }
# Nothing but the library and the consumer was built.
for t in vesmora vesmora-server resgen vesmora_player_lib vesmora_server_lib; do
  if find "$work/build" -name "$t" -type f -o -name "lib$t.a" -type f | grep -q .; then
    echo "subproject: $t was built"; exit 1
  fi
done
mkdir -p "$work/writable"
SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy \
  "$work/build/vesmora_consumer" "$resources" "$work/writable/" "$work/shot.png"
[ -s "$work/shot.png" ] || { echo "subproject: no screenshot"; exit 1; }
echo "subproject: ok"
