#!/usr/bin/env python3
"""Figures of the server under a hostile client, for the README's Performance table.

  hostile_figures.py server SERVER_BINARY
      Held sockets (idle and dribbling, from many loopback addresses) and a player's
      latency beside them; registration and wrong-password floods from one client;
      the time of a wrong password for a known and for an unknown name. SQLite.
  hostile_figures.py balancer SERVER_BINARY SOURCE_DIR HAPROXY_CFG [SOCKETS]
      Two processes on a throwaway PostgreSQL cluster behind HAProxy with HAPROXY_CFG;
      SOCKETS (5000) idle or dribbling client sockets that reconnect when closed, and a
      player's p99 through the balancer beside them.

Not a test: it prints figures. The shipped password hashing is used.
"""
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

API = "/API.asmx/AnchorAPI"


def request(key, value, cookie="", extra=""):
    body = ("jsonstr=" + json.dumps({"key": key, "value": value})).encode()
    head = f"POST {API} HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
    if cookie:
        head += f"Cookie: {cookie}\r\n"
    return (head + f"Content-Length: {len(body)}\r\n{extra}\r\n").encode() + body


def read_answer(s):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = s.recv(65536)
        if not chunk:
            raise ConnectionError("closed")
        data += chunk
    head, _, rest = data.partition(b"\r\n\r\n")
    headers = {}
    for line in head.decode("latin-1").split("\r\n")[1:]:
        k, _, v = line.partition(":")
        headers[k.strip().lower()] = v.strip()
    n = int(headers.get("content-length", "0"))
    while len(rest) < n:
        chunk = s.recv(65536)
        if not chunk:
            raise ConnectionError("closed")
        rest += chunk
    return headers, json.loads(rest[:n])


class Client:
    """One keep-alive connection that reconnects when the other side closed it."""

    def __init__(self, port, timeout=5.0):
        self.port, self.timeout, self.s = port, timeout, None

    def call(self, key, value, cookie="", extra=""):
        for attempt in range(2):
            try:
                if self.s is None:
                    self.s = socket.create_connection(("127.0.0.1", self.port), timeout=self.timeout)
                    self.s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
                self.s.sendall(request(key, value, cookie, extra))
                return read_answer(self.s)
            except (ConnectionError, BrokenPipeError, ConnectionResetError):
                if self.s:
                    self.s.close()
                self.s = None
                if attempt:
                    raise
            except socket.timeout:
                if self.s:
                    self.s.close()
                self.s = None
                raise


def player(port):
    c = Client(port, 30)
    _, reg = c.call("KRV_00001144", {"RGCK": "fig"})
    logon, pwd = reg["MegBody"]["LogonName"], reg["MegBody"]["LogonPwd"]
    h, a = c.call("KRV_00001102", {"ACTS": logon, "LAPS": pwd, "LGCK": "fig"})
    return c, h["set-cookie"].split(";")[0], a["MegBody"]["Krvos"], logon, pwd


def latencies(port, n=300, budget=30.0, who=None, fresh=False, fresh_every=1, pace=0.0):
    """A player's user-info requests one after another, `pace` seconds apart, on a new connection
    every `fresh_every` when `fresh`; (p50, p99) in ms, or None when starved."""
    try:
        c, cookie, uid, _, _ = who or player(port)
    except (socket.timeout, ConnectionError, OSError):
        return None
    c.timeout = 5.0
    out, end = [], time.monotonic() + budget
    for i in range(n):
        if time.monotonic() > end:
            break
        time.sleep(pace)
        if fresh and c.s and i % fresh_every == 0:
            c.s.close()
            c.s = None
        t0 = time.monotonic()
        try:
            c.call("KRV_00001103", {"Krvos": str(uid)}, cookie)
        except (socket.timeout, ConnectionError, OSError):
            out.append(5000.0)
            continue
        out.append((time.monotonic() - t0) * 1000)
    out.sort()
    return out[len(out) // 2], out[min(len(out) - 1, int(len(out) * 0.99))]


class Holders:
    """`n` sockets from many loopback addresses: half idle, half sending a header byte every 2 s.
    Each reconnects when closed, so the pressure stays."""

    def __init__(self, port, n, per_address=10):
        self.port, self.stop, self.socks = port, False, []
        self.addresses = [f"127.0.{1 + i // 250}.{1 + i % 250}" for i in range((n + per_address - 1) // per_address)]
        self.n, self.per = n, per_address
        self.reconnects = 0
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def open(self, i):
        try:
            s = socket.socket()
            s.setblocking(False)
            s.bind((self.addresses[i // self.per], 0))
            s.connect_ex(("127.0.0.1", self.port))
            return s
        except OSError:
            return None

    def run(self):
        self.socks = [self.open(i) for i in range(self.n)]
        tick = 0
        while not self.stop:
            time.sleep(0.5)
            tick += 1
            for i, s in enumerate(self.socks):
                if s is None:
                    self.socks[i] = self.open(i)
                    continue
                try:
                    if s.recv(4096) == b"":
                        raise ConnectionError
                except BlockingIOError:
                    pass
                except OSError:
                    s.close()
                    self.socks[i] = self.open(i)
                    self.reconnects += 1
                    continue
                if i % 2 and tick % 4 == 0:
                    try:
                        s.send(b"GET / HTTP/1.1\r\nX-A: " if tick == 4 else b"a")
                    except OSError:
                        pass

    def close(self):
        self.stop = True
        self.thread.join()
        for s in self.socks:
            if s:
                s.close()


def start_server(binary, args, root, name, config):
    cfg = os.path.join(root, name + ".json")
    with open(cfg, "w") as f:
        json.dump(config, f)
    p = subprocess.Popen([binary, "--port", "0", "--config", cfg] + args, stdout=subprocess.PIPE,
                         stderr=open(os.path.join(root, name + ".log"), "wb"))
    line = p.stdout.readline().decode()
    assert line.startswith("listening on "), line
    return p, int(line.strip().rsplit(":", 1)[1])


def server_figures(binary):
    root = tempfile.mkdtemp(prefix="vesmora_fig_")
    config = {"limits": {"max_connections_per_address": 64}}
    proc, port = start_server(binary, ["--db", os.path.join(root, "game.db"), "--images", root], root, "s", config)
    try:
        _, cookie, uid, logon, _ = player(port)  # the victim of the guessing below
        other = player(port)
        print("quiet player, a new connection each request: p50 %.1f ms, p99 %.1f ms"
              % latencies(port, 100, who=other, fresh=True))
        for n in (96, 1000):
            h = Holders(port, n)
            time.sleep(3)
            r = latencies(port, 100, budget=20, who=other, fresh=True)
            print(f"{n} held sockets: " + ("p50 %.1f ms, p99 %.1f ms" % r if r else "the player got no answer in 30 s"),
                  f"({h.reconnects} closed by the server)")
            h.close()
            time.sleep(1)
        # Registrations as fast as one client can for 10 s.
        c = Client(port, 30)
        ok = refused = 0
        end = time.monotonic() + 10
        while time.monotonic() < end:
            _, a = c.call("KRV_00001144", {"RGCK": "flood"})
            ok += a.get("MegSte") == 10000
            refused += a.get("MegSte") != 10000
        print(f"registration flood, one client, 10 s: {ok} registered, {refused} refused")
        # A wrong password for a known and for an unknown name.
        known, unknown = [], []
        for i in range(3):
            for name, out in ((logon, known), (f"vm0000000{i}", unknown)):
                t0 = time.monotonic()
                c.call("KRV_00001102", {"ACTS": name, "LAPS": "wrong", "LGCK": "x"})
                out.append((time.monotonic() - t0) * 1000)
        print("wrong password: known name %.1f ms, unknown name %.1f ms (medians)" % (sorted(known)[1], sorted(unknown)[1]))
        # 300 wrong passwords for one account from 8 clients, while another player plays.
        result = {}
        bystander = threading.Thread(target=lambda: result.update(lat=latencies(port, 200, who=other)))
        bystander.start()
        answers = []
        def guess(k):
            g = Client(port, 30)
            for i in range(300 // 8):
                answers.append(g.call("KRV_00001102", {"ACTS": logon, "LAPS": f"g{k}-{i}", "LGCK": "x"})[1].get("ReturnKey"))
        t0 = time.monotonic()
        gs = [threading.Thread(target=guess, args=(k,)) for k in range(8)]
        for g in gs:
            g.start()
        for g in gs:
            g.join()
        bystander.join()
        lat = result.get("lat")
        counts = {k: answers.count(k) for k in sorted(set(answers))}
        print(f"{len(answers)} wrong passwords in {time.monotonic() - t0:.1f} s: {counts}; "
              + ("another player p50 %.1f ms, p99 %.1f ms" % lat if lat else "another player starved"))
    finally:
        proc.kill()
        proc.wait(10)
        shutil.rmtree(root, ignore_errors=True)


def balancer_figures(binary, src, cfg, n):
    root = tempfile.mkdtemp(prefix="vesmora_lbfig_")
    os.chmod(root, 0o711)
    if os.getuid() != 0:  # only root can drop to the balancer's user and folder
        with open(cfg) as f:
            lines = [l for l in f if l.split()[:1] not in (["user"], ["group"], ["chroot"])]
        cfg = os.path.join(root, "haproxy.cfg")
        with open(cfg, "w") as f:
            f.writelines(lines)
    cluster = os.path.join(root, "pg")
    subprocess.check_call([os.path.join(src, "tests/server/pg_cluster.sh"), "start", cluster])
    procs = []
    try:
        subprocess.check_call(["psql", "-q", "-h", cluster, "-U", "postgres", "-d", "postgres", "-c", "CREATE DATABASE game"])
        config = json.load(open(os.path.join(src, "deploy/vesmora-server.json")))
        db = f"host={cluster} user=postgres dbname=game"
        ports = []
        for name in ("a", "b"):
            p, port = start_server(binary, ["--db", db, "--images", root], root, name, config)
            procs.append(p)
            ports.append(port)
        s = socket.socket()
        s.bind(("127.0.0.1", 0))
        lb = s.getsockname()[1]
        s.close()
        env = dict(os.environ, VESMORA_LB_BIND=f"127.0.0.1:{lb}", VESMORA_SERVER_1=f"127.0.0.1:{ports[0]}",
                   VESMORA_SERVER_2=f"127.0.0.1:{ports[1]}")
        procs.append(subprocess.Popen(["haproxy", "-db", "-f", cfg], env=env,
                                      stderr=open(os.path.join(root, "haproxy.log"), "wb"),
                                      stdout=subprocess.DEVNULL))
        time.sleep(2.5)
        print("quiet player through the balancer: p50 %.1f ms, p99 %.1f ms" % latencies(lb, 300, fresh=True, fresh_every=5, pace=0.02))
        h = Holders(lb, n)
        time.sleep(8)
        r = latencies(lb, 500, budget=40, fresh=True, fresh_every=5, pace=0.02)
        print(f"{n} held sockets at the balancer: " + ("p50 %.1f ms, p99 %.1f ms" % r if r else "the player got no answer"),
              f"({h.reconnects} closed by the balancer)")
        h.close()
    finally:
        for p in procs:
            p.kill()
            p.wait(10)
        subprocess.call([os.path.join(src, "tests/server/pg_cluster.sh"), "stop", cluster])
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    if sys.argv[1] == "server":
        server_figures(sys.argv[2])
    else:
        balancer_figures(sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5]) if len(sys.argv) > 5 else 5000)
