#!/usr/bin/env bash
# Simulated hosts for cluster and network runs: each host a network namespace with one
# tap device, plugged into a switch of its own that a wirefilter joins to the lab's core
# switch, so every host's link can be delayed, jittered, made lossy or narrowed at run
# time; nftables inside a host cuts it off from some or all of the others.
#
#   source deploy/lab/lab.sh; lab_up; lab_host db1 11; lab_exec db1 CMD...; lab_down
#
# Everything is the lab's own: namespaces "vlab<ID>-<host>", addresses 10.250.<ID>.0/24
# (LAB_ID, 1-254), its folder /tmp/vlab-<ID> (LAB_DIR). lab_down ends every process inside the lab's
# namespaces and the switches it started, and removes the namespaces and the folder.
#
# LAB_LINKS=bridge: for capacity runs, the hosts' veth pairs on a kernel bridge in the lab's
# own "vlab<ID>-core" namespace instead; the user-space switches pass a few ten thousand
# packets a second in all, far below what 100,000 players send. Links cannot be delayed
# then (lab_link refuses); cuts work the same.
set -uo pipefail
LAB_LINKS=${LAB_LINKS:-vde}

# Several labs may run at once (test suites side by side): lab_up claims a free LAB_ID
# by making its folder, unless LAB_ID is given.
LAB_ID=${LAB_ID:-}
LAB_DIR=""
LAB_NET=""

lab_need() {
  local missing=() tools=(ip nft python3)
  [ "$LAB_LINKS" = bridge ] || tools+=(vde_switch vde_plug2tap wirefilter)
  for c in "${tools[@]}"; do command -v "$c" >/dev/null || missing+=("$c"); done
  [ "$(id -u)" -eq 0 ] || missing+=("root")
  if [ ${#missing[@]} -gt 0 ]; then echo "lab: needs ${missing[*]} (scripts/deps.sh installs the packages)" >&2; return 1; fi
}

lab_ns() { echo "vlab$LAB_ID-$1"; }
lab_addr() { echo "$LAB_NET.$1"; }

lab_up() {
  lab_need || return 1
  local id tries
  if [ -n "$LAB_ID" ]; then
    mkdir "/tmp/vlab-$LAB_ID" 2>/dev/null || { echo "lab: /tmp/vlab-$LAB_ID exists (a lab with LAB_ID=$LAB_ID runs?)" >&2; return 1; }
  else
    for tries in $(seq 254); do
      id=$(( ($$ + tries) % 254 + 1 ))
      ip netns list | grep -q "^vlab$id-" && continue
      mkdir "/tmp/vlab-$id" 2>/dev/null && { LAB_ID=$id; break; }
    done
    [ -n "$LAB_ID" ] || { echo "lab: no free LAB_ID" >&2; return 1; }
  fi
  LAB_DIR=/tmp/vlab-$LAB_ID
  LAB_NET=10.250.$LAB_ID
  mkdir -p "$LAB_DIR/pids" || return 1
  if [ "$LAB_LINKS" = bridge ]; then
    echo bridge >"$LAB_DIR/links"
    ip netns add "$(lab_ns core)" || return 1
    lab_exec_ns core ip link add br0 type bridge && lab_exec_ns core ip link set br0 up && \
      lab_exec_ns core ip link set lo up || return 1
    return 0
  fi
  vde_switch -s "$LAB_DIR/core.sw" -d -p "$LAB_DIR/pids/core" -M "$LAB_DIR/core.mgmt" >/dev/null || return 1
}
lab_exec_ns() { local ns; ns=$(lab_ns "$1"); shift; ip netns exec "$ns" "$@"; }

# lab_host NAME N: a host at 10.250.<ID>.N
lab_host() {
  local name=$1 n=$2 ns; ns=$(lab_ns "$1")
  ip netns add "$ns" || return 1
  echo "$name $n" >> "$LAB_DIR/hosts"
  if [ "$LAB_LINKS" = bridge ]; then
    # Created in the core namespace, one end then moved into the host.
    lab_exec_ns core ip link add "h$n" type veth peer name eth0 netns "$ns" || return 1
    lab_exec_ns core ip link set "h$n" master br0 up || return 1
  else
    vde_switch -s "$LAB_DIR/$name.sw" -d -p "$LAB_DIR/pids/$name.sw" >/dev/null || return 1
    wirefilter -v "$LAB_DIR/$name.sw:$LAB_DIR/core.sw" -M "$LAB_DIR/$name.wf" --daemon \
      --pidfile "$LAB_DIR/pids/$name.wf" >/dev/null || return 1
    ip netns exec "$ns" vde_plug2tap -s "$LAB_DIR/$name.sw" -d -P "$LAB_DIR/pids/$name.tap" eth0 || return 1
  fi
  local i
  for i in $(seq 50); do ip netns exec "$ns" ip link show eth0 >/dev/null 2>&1 && break; sleep 0.1; done
  ip netns exec "$ns" ip link set lo up
  ip netns exec "$ns" ip addr add "$(lab_addr "$n")/24" dev eth0
  ip netns exec "$ns" ip link set eth0 up
  # Many connections per host: the capacity runs open tens of thousands.
  # A client that closes first keeps the port in TIME_WAIT for a minute: reused for new
  # connections (timestamps keep them apart), or a simulator host runs out of ports.
  ip netns exec "$ns" sysctl -qw net.ipv4.ip_local_port_range="1024 65000" net.core.somaxconn=8192 \
    net.ipv4.tcp_max_syn_backlog=8192 net.ipv4.tcp_tw_reuse=1 2>/dev/null || true
  ip netns exec "$ns" nft -f - <<NFT
table inet lab {
  set cut { type ipv4_addr; }
  chain in { type filter hook input priority 0; policy accept; ip saddr @cut drop; }
  chain out { type filter hook output priority 0; policy accept; ip daddr @cut drop; }
}
NFT
}

lab_exec() { local ns; ns=$(lab_ns "$1"); shift; ip netns exec "$ns" "$@"; }

# lab_link NAME "delay 25+10" ["loss 2" ...]: wirefilter commands for the host's link
# (each applies in both directions, so host to host crosses two links).
lab_link() {
  local name=$1; shift
  [ "$(cat "$LAB_DIR/links" 2>/dev/null)" != bridge ] || { echo "lab: links on the bridge cannot be shaped (LAB_LINKS=bridge)" >&2; return 1; }
  python3 - "$LAB_DIR/$name.wf" "$@" <<'PY'
import socket, sys
s = socket.socket(socket.AF_UNIX)
s.connect(sys.argv[1])
s.settimeout(0.3)
def drain():
    out = b""
    try:
        while True:
            d = s.recv(4096)
            if not d: break
            out += d
    except socket.timeout:
        pass
    return out.decode(errors="replace")
drain()
for cmd in sys.argv[2:]:
    s.sendall((cmd + "\n").encode())
    if "1000 Success" not in drain():
        sys.exit("wirefilter refused: " + cmd)
PY
}

# lab_profile HOST NAME: a phone's link on the host's side (each way, so the round trip
# doubles it): "3G" 300 ms ± 50 round trip, 2 % loss, 400 kbit/s; "wifi" (busy Wi-Fi)
# 60 ± 40 ms, 5 % loss; "clear" none of it.
lab_profile() {
  case $2 in
    3G) lab_link "$1" "delay 150+25" "loss 1" "bandwidth 50000" ;;
    wifi) lab_link "$1" "delay 30+20" "loss 2.5" "bandwidth 0" ;;
    clear) lab_link "$1" "delay 0" "loss 0" "bandwidth 0" ;;
    *) echo "lab: no link profile $2" >&2; return 1 ;;
  esac
}

lab_link_all() { local h; while read -r h _; do lab_link "$h" "$@" || return 1; done < "$LAB_DIR/hosts"; }

# lab_cut NAME [PEER...]: the host hears and reaches none of the peers (default: every other host).
lab_cut() {
  local name=$1; shift
  local peers=("$@") h n addrs=()
  if [ ${#peers[@]} -eq 0 ]; then while read -r h _; do [ "$h" != "$name" ] && peers+=("$h"); done < "$LAB_DIR/hosts"; fi
  for h in "${peers[@]}"; do n=$(awk -v h="$h" '$1==h{print $2}' "$LAB_DIR/hosts"); addrs+=("$(lab_addr "$n")"); done
  local list; list=$(IFS=,; echo "${addrs[*]}")
  lab_exec "$name" nft add element inet lab cut "{ $list }"
  # Both ends drop, so neither side's packets cross (a partition, not a one-way filter).
  local me; me=$(lab_addr "$(awk -v h="$name" '$1==h{print $2}' "$LAB_DIR/hosts")")
  for h in "${peers[@]}"; do lab_exec "$h" nft add element inet lab cut "{ $me }"; done
}

lab_heal() { local h; while read -r h _; do lab_exec "$h" nft flush set inet lab cut; done < "$LAB_DIR/hosts"; }

# lab_move NAME N: the host comes back on 10.250.<ID>.N, as a phone that changed networks:
# its old address is gone and its operating system ends the sockets that used it (as phones
# do), so every open connection is dead on both ends (the peers' side times out).
lab_move() {
  local name=$1 n=$2 old; old=$(lab_addr "$(awk -v h="$name" '$1==h{print $2}' "$LAB_DIR/hosts")")
  lab_exec "$name" ip addr flush dev eth0
  lab_exec "$name" ss -K src "$old" >/dev/null 2>&1
  lab_exec "$name" ip addr add "$(lab_addr "$n")/24" dev eth0
  awk -v h="$name" -v n="$n" '$1==h{$2=n} {print}' "$LAB_DIR/hosts" > "$LAB_DIR/hosts.new" && mv "$LAB_DIR/hosts.new" "$LAB_DIR/hosts"
  # The peers forget the old address's link-layer entry, as a new network's would never have it.
  local h; while read -r h _; do [ "$h" != "$name" ] && lab_exec "$h" ip neigh flush dev eth0; done < "$LAB_DIR/hosts"
  lab_exec "$name" ip neigh flush dev eth0
  return 0
}

# Ends every process in the host's namespace (a host that dies).
lab_kill_host() {
  local pids; pids=$(ip netns pids "$(lab_ns "$1")" 2>/dev/null)
  # The tap's plug lives there too: leave it, the host's network stays.
  local tap; tap=$(cat "$LAB_DIR/pids/$1.tap" 2>/dev/null)
  for p in $pids; do [ "$p" != "$tap" ] && kill -9 "$p" 2>/dev/null; done
  return 0
}

lab_down() {
  [ -n "$LAB_DIR" ] && [ -d "$LAB_DIR" ] || return 0
  local h f
  if [ -f "$LAB_DIR/hosts" ]; then
    while read -r h _; do
      for p in $(ip netns pids "$(lab_ns "$h")" 2>/dev/null); do kill -9 "$p" 2>/dev/null; done
    done < "$LAB_DIR/hosts"
  fi
  # A pid file can outlive its process and its number be taken by another (pid_max may be
  # 32768): end only what still is one of the lab's own programs.
  local pid
  for f in "$LAB_DIR"/pids/*; do
    [ -f "$f" ] || continue
    pid=$(cat "$f" 2>/dev/null)
    case "$(cat "/proc/$pid/comm" 2>/dev/null)" in
      vde_switch | wirefilter | vde_plug2tap | haproxy) kill "$pid" 2>/dev/null ;;
    esac
  done
  if [ -f "$LAB_DIR/hosts" ]; then
    while read -r h _; do ip netns del "$(lab_ns "$h")" 2>/dev/null; done < "$LAB_DIR/hosts"
  fi
  # The bridge and the veth ends go with their namespace.
  ip netns del "$(lab_ns core)" 2>/dev/null
  rm -rf "$LAB_DIR"
}
