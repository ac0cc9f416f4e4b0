#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the player need (skips what is present).
set -euo pipefail
pkgs=(build-essential cmake pkg-config ccache clang libclang-rt-14-dev
      libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev librsvg2-dev libcairo2-dev libsdl2-mixer-dev libgles-dev libegl-dev libgl1-mesa-dri
      libcurl4-openssl-dev libjsoncpp-dev libtinyxml2-dev libsodium-dev libsqlite3-dev libcpp-httplib-dev
      sqlite3 xvfb xauth libgtest-dev libgmock-dev libbenchmark-dev openjdk-17-jdk-headless fonts-wqy-microhei wrk
      vorbis-tools lame curl dpkg-dev ffmpeg libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
      libpng-dev  # PNGs decoded straight into the texture's buffer
      fonts-noto-color-emoji fonts-noto-core  # fallback glyphs the bundled font lacks (emoji, symbols)
      libboost-dev  # Boost.Beast: the bare server the game server's transport is compared with
      zlib1g-dev  # the player's session recordings are compressed chunks
      postgresql postgresql-15 libpq-dev haproxy gnuplot-nox
      abcmidi fluidsynth fluid-soundfont-gm espeak-ng sox  # resgen: music from ABC notation, spoken tile calls
      prometheus chromium chromium-driver python3-selenium  # the operations tests: a real scraper and browser
      emscripten  # the browser build (scripts/web-deps); its test runs in the Chromium above
      etcd-server etcd-client patroni vde2 nftables)  # the cluster lab: consensus, failover, links of simulated hosts
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
