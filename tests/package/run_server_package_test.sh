#!/usr/bin/env bash
# Builds the server's .deb and tarball with cpack, unpacks the .deb into a scratch root (no container,
# no dpkg -i; the postinst's configuration copy is done by hand) and runs the systemd unit's ExecStart there as the unit would, with its paths moved
# under that root and a free port; the service must answer GET /health.
# Usage: run_server_package_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d /tmp/vesmora-package.XXXXXX)
server_pid=
cleanup() { [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
(cd "$work" && cpack --config "$build/CPackConfig.cmake" -B "$work/out" >/dev/null)
deb=$(ls "$work"/out/vesmora-server_*.deb)
ls "$work"/out/vesmora-server-*.tar.gz >/dev/null
dpkg-deb -f "$deb" Package Version Depends | sed 's/^/package: /'
root=$work/root
dpkg-deb -x "$deb" "$root"
dpkg-deb -e "$deb" "$work/control"
grep -q "/etc/vesmora/vesmora-server.json" "$work/control/postinst"
unit=$root/usr/lib/systemd/system/vesmora-server.service
[ -f "$unit" ] || { echo "package: no systemd unit"; exit 1; }
grep -q "^Restart=on-failure" "$unit"
grep -q "^User=vesmora" "$unit"
exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
state=$(sed -n 's/^WorkingDirectory=//p' "$unit")
mkdir -p "$root$state" "$root/etc/vesmora"
# What the postinst does on a real install.
cp "$root/usr/share/vesmora-server/vesmora-server.json" "$root/etc/vesmora/"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
# Every absolute path of the command line moves under the scratch root; the port becomes a free one.
read -r -a argv <<<"$exec_start"
cmd=()
for ((i = 0; i < ${#argv[@]}; i++)); do
  a=${argv[i]}
  if [ "$a" = "--port" ]; then cmd+=(--port "$port"); i=$((i + 1)); continue; fi
  case $a in /*) a=$root$a ;; esac
  cmd+=("$a")
done
(cd "$root$state" && exec "${cmd[@]}") >"$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 100); do
  if curl -fsS "http://127.0.0.1:$port/health" >"$work/health" 2>/dev/null; then break; fi
  kill -0 "$server_pid" 2>/dev/null || { cat "$work/server.log"; exit 1; }
  sleep 0.1
done
curl -fsS "http://127.0.0.1:$port/health" >/dev/null || { cat "$work/server.log"; exit 1; }
"$root/usr/bin/vesmora-server" --version | grep -q "^vesmora-server "
grep -q "^vesmora-server " "$work/server.log"
echo "package: ok ($(basename "$deb"))"
