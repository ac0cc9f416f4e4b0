#!/usr/bin/env python3
"""The development server against a hostile client: framing, limits, held sockets,
pipelining, shutdown, images, login and registration floods, readers that never read,
exhausted descriptors, the balancer's PROXY header and the sound behaviour that already
holds.

Usage: hostile_client_test.py VESMORA_SERVER_BINARY
Starts its own server on a free port with short deadlines, so nothing here waits long.
"""
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

SERVER = None
API = "/API.asmx/AnchorAPI"
IDLE_MS = 400
DEADLINE_MS = 600
PER_ADDRESS = 12


class Server:
    def __init__(self, binary, root, config=None, preexec_fn=None):
        self.root = root
        self.images = os.path.join(root, "images")
        os.makedirs(os.path.join(self.images, "faces"), exist_ok=True)
        with open(os.path.join(self.images, "faces", "a.png"), "wb") as f:
            f.write(b"P" * 1000)
        with open(os.path.join(root, "secret.png"), "wb") as f:
            f.write(b"SECRET")
        config = config or {
            "limits": {"idle_keepalive_ms": IDLE_MS, "request_deadline_ms": DEADLINE_MS,
                       "write_deadline_ms": DEADLINE_MS, "max_connections_per_address": PER_ADDRESS,
                       "workers": 4, "io_threads": 3},
            "accounts": {"pwhash_opslimit": 1, "pwhash_memlimit": 8192},
        }
        cfg = os.path.join(root, "config.json")
        with open(cfg, "w") as f:
            json.dump(config, f)
        self.log = open(os.path.join(root, "server.log"), "w+b")
        self.binary = binary
        self.proc = subprocess.Popen([binary, "--port", "0", "--db", os.path.join(root, "game.db"),
                                      "--images", self.images, "--config", cfg],
                                     stdout=subprocess.PIPE, stderr=self.log, preexec_fn=preexec_fn)
        line = self.proc.stdout.readline().decode()
        assert line.startswith("listening on "), line
        self.port = int(line.strip().rsplit(":", 1)[1])

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            self.proc.wait(10)
        self.log.close()

    def log_text(self):
        self.log.flush()
        with open(self.log.name, "rb") as f:
            return f.read()


def connect(timeout=5.0, port=None, source=None):
    s = socket.create_connection(("127.0.0.1", port or SERVER.port), timeout=timeout,
                                 source_address=(source, 0) if source else None)
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return s


def read_answer(s):
    """One HTTP answer: (status, headers, body); status 0 when the connection closed first."""
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = s.recv(65536)
        if not chunk:
            return 0, {}, data
        data += chunk
    head, _, rest = data.partition(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    status = int(lines[0].split()[1])
    headers = {}
    for line in lines[1:]:
        name, _, value = line.partition(":")
        headers[name.strip().lower()] = value.strip()
    length = int(headers.get("content-length", "0"))
    while len(rest) < length:
        chunk = s.recv(65536)
        if not chunk:
            break
        rest += chunk
    return status, headers, rest[:length]


def closed(s):
    """True when the server closes the connection (within the socket's timeout)."""
    try:
        while True:
            chunk = s.recv(65536)
            if not chunk:
                return True
    except (ConnectionResetError, BrokenPipeError):
        return True
    except socket.timeout:
        return False


def request(body, cookie="", extra=""):
    data = body.encode() if isinstance(body, str) else body
    head = f"POST {API} HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
    if cookie:
        head += f"Cookie: {cookie}\r\n"
    head += f"Content-Length: {len(data)}\r\n{extra}\r\n"
    return head.encode() + data


def message(key, value):
    return "jsonstr=" + json.dumps({"key": key, "value": value})


def call(key, value, cookie="", port=None, extra=""):
    with connect(port=port) as s:
        s.sendall(request(message(key, value), cookie, extra))
        status, headers, body = read_answer(s)
        return status, headers, json.loads(body) if status == 200 else body


def new_player(device="hostile"):
    _, _, reg = call("KRV_00001144", {"RGCK": device})
    logon, password = reg["MegBody"]["LogonName"], reg["MegBody"]["LogonPwd"]
    _, headers, answer = call("KRV_00001102", {"ACTS": logon, "LAPS": password, "LGCK": device})
    cookie = headers["set-cookie"].split(";")[0]
    return {"cookie": cookie, "id": answer["MegBody"]["Krvos"], "device": device}


def refusal(answer):
    return answer.get("ReturnKey", "")


class Framing(unittest.TestCase):
    """Nothing unbounded is read; ambiguous framing is refused and the connection closed."""

    def test_refused_and_closed(self):
        big = "jsonstr=" + "1" * 20000
        cases = [
            ("chunked body", b"POST " + API.encode() + b" HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
             b"4000\r\n" + b"1" * 0x4000 + b"\r\n0\r\n\r\n", 411),
            ("neither length nor chunked", b"POST " + API.encode() + b" HTTP/1.1\r\nHost: x\r\n\r\njsonstr=", 411),
            ("gzip body", request(b"\x1f\x8b" + b"\0" * 64, extra="Content-Encoding: gzip\r\n"), 415),
            ("two lengths", b"POST " + API.encode() + b" HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\nContent-Length: 5\r\n\r\nabcde", 400),
            ("length and chunked", b"POST " + API.encode() + b" HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n"
             b"Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400),
            ("malformed transfer encoding", b"POST " + API.encode() + b" HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: xchunked\r\n\r\n", 400),
            ("NUL in a header", b"GET /images/faces/a.png HTTP/1.1\r\nHost: x\0y\r\n\r\n", 400),
            ("folded header", b"GET /images/faces/a.png HTTP/1.1\r\nHost: x\r\n  y\r\n\r\n", 400),
            ("bare LF", b"GET /images/faces/a.png HTTP/1.1\nHost: x\r\n\r\n", 400),
            ("many header lines", b"GET /images/faces/a.png HTTP/1.1\r\nHost: x\r\n" + b"X-A: 1\r\n" * 300 + b"\r\n", 431),
            ("huge header", b"GET /images/faces/a.png HTTP/1.1\r\nHost: x\r\nX-A: " + b"a" * 20000 + b"\r\n\r\n", 431),
            ("length beyond any drain", b"POST " + API.encode() + b" HTTP/1.1\r\nHost: x\r\nContent-Length: 67108864\r\n\r\n", 200),
        ]
        for name, raw, status in cases:
            with self.subTest(name), connect() as s:
                s.sendall(raw)
                got, _, body = read_answer(s)
                self.assertEqual(got, status, body[:80])
                if status == 200:
                    self.assertEqual(json.loads(body)["ReturnKey"], "KRV_ERROR_1003")
                self.assertTrue(closed(s), "connection left open")
        # One limit for every body, counted on the bytes as sent.
        with connect() as s:
            s.sendall(request(big))
            got, _, body = read_answer(s)
            self.assertEqual((got, json.loads(body)["ReturnKey"]), (200, "KRV_ERROR_1003"))
        p = new_player()
        padded = message("KRV_00001103", {"Krvos": str(p["id"]), "pad": "%20" * 4000})  # 12 KiB percent-encoded
        with connect() as s:
            s.sendall(request(padded, p["cookie"]))
            got, _, body = read_answer(s)
            self.assertEqual(json.loads(body)["MegSte"], 10000)

    def test_one_host_and_crlf_line_ends(self):
        cases = [
            ("HTTP/1.1 without Host", b"GET /images/faces/a.png HTTP/1.1\r\n\r\n", 400),
            ("two Hosts", b"GET /images/faces/a.png HTTP/1.1\r\nHost: x\r\nHost: y\r\n\r\n", 400),
            ("HTTP/1.0 needs none", b"GET /images/faces/a.png HTTP/1.0\r\n\r\n", 200),
            # Refused as it arrives, not left to the deadline.
            ("bare LF line ends", b"GET /images/faces/a.png HTTP/1.1\nHost: x\n\n", 400),
            ("bare LF, head unfinished", b"GET /images/faces/a.png HTTP/1.1\nHost: x", 400),
        ]
        for name, raw, status in cases:
            with self.subTest(name), connect(timeout=DEADLINE_MS / 2000) as s:
                s.sendall(raw)
                got, _, body = read_answer(s)
                self.assertEqual(got, status, body[:80])

    def test_pipelined_requests_are_both_answered_in_order(self):
        p = new_player()
        with connect() as s:
            s.sendall(request(message("KRV_00001103", {"Krvos": str(p["id"])}), p["cookie"]) +
                      request(message("KRV_00001121", {"Krvos": str(p["id"]), "LGCK": p["device"]}), p["cookie"]))
            data = b""
            while data.count(b"MegSte") < 2:
                chunk = s.recv(65536)
                self.assertTrue(chunk, data)
                data += chunk
            self.assertLess(data.index(b"UserID"), data.index(b"ServerTime"))


class HeldSockets(unittest.TestCase):
    """Idle, dribbling or numerous sockets hold no worker and cannot stay forever."""

    def test_idle_sockets_leave_other_players_served(self):
        idle = [connect() for _ in range(PER_ADDRESS - 2)]  # each would have held a worker
        try:
            start = time.monotonic()
            status, _, answer = call("KRV_00001123", {"CFID": 2})
            self.assertEqual(status, 200)
            self.assertLess(time.monotonic() - start, 1.0)
        finally:
            for s in idle:
                s.close()

    def test_idle_keep_alive_and_partial_heads_are_closed(self):
        with connect() as s:  # never sends
            start = time.monotonic()
            self.assertTrue(closed(s))
            self.assertLess(time.monotonic() - start, IDLE_MS / 1000 + 1.5)
        with connect() as s:  # a head that never ends, one byte at a time
            s.settimeout(0.1)
            start = time.monotonic()
            shut = False
            try:
                for ch in b"GET /images/faces/a.png HTTP/1.1\r\nX-Slow: " + b"a" * 200:
                    s.send(bytes([ch]))
                    try:
                        if s.recv(1) == b"":
                            shut = True
                            break
                    except socket.timeout:
                        pass
            except (BrokenPipeError, ConnectionResetError):
                shut = True
            self.assertTrue(shut, "a dribbled head was never cut off")
            self.assertLess(time.monotonic() - start, DEADLINE_MS / 1000 + 1.5)

    def test_a_request_unfinished_at_its_deadline_is_told_408(self):
        cases = [
            ("head", b"GET /images/faces/a.png HTTP/1.1\r\nHost: x\r\n"),
            ("body", request("jsonstr=" + "1" * 100)[:-50]),
        ]
        for name, raw in cases:
            with self.subTest(name), connect() as s:
                s.sendall(raw)
                start = time.monotonic()
                self.assertEqual(read_answer(s)[0], 408)
                self.assertTrue(closed(s))
                self.assertLess(time.monotonic() - start, DEADLINE_MS / 1000 + 1.5)

    def test_connections_per_address_are_capped(self):
        held = [connect() for _ in range(PER_ADDRESS)]
        try:
            with connect() as s:
                status, _, _ = read_answer(s)
                self.assertEqual(status, 503)
        finally:
            for s in held:
                s.close()


class Images(unittest.TestCase):
    def get(self, path, extra=""):
        with connect() as s:
            s.sendall(f"GET {path} HTTP/1.1\r\nHost: x\r\n{extra}\r\n".encode())
            return read_answer(s)

    def test_ranges_never_exceed_the_file(self):
        status, headers, body = self.get("/images/faces/a.png", "Range: bytes=10-19\r\n")
        self.assertEqual((status, len(body), headers["content-range"]), (206, 10, "bytes 10-19/1000"))
        many = "Range: bytes=" + ",".join(["0-999"] * 60) + "\r\n"
        status, _, body = self.get("/images/faces/a.png", many)
        self.assertEqual((status, len(body)), (200, 1000))
        status, _, _ = self.get("/images/faces/a.png", "Range: bytes=5000-\r\n")
        self.assertEqual(status, 416)

    def test_a_folder_swapped_for_a_link_never_leads_out(self):
        inside = os.path.join(SERVER.images, "swap")
        outside = os.path.join(SERVER.root, "outside")
        os.makedirs(inside, exist_ok=True)
        os.makedirs(outside, exist_ok=True)
        with open(os.path.join(inside, "x.png"), "wb") as f:
            f.write(b"INSIDE")
        with open(os.path.join(outside, "x.png"), "wb") as f:
            f.write(b"SECRET")
        link = os.path.join(SERVER.root, "link")
        os.symlink(outside, link)
        stop = threading.Event()

        def swap():
            real = os.path.join(SERVER.root, "real")
            while not stop.is_set():
                os.rename(inside, real)
                os.rename(link, inside)
                os.rename(inside, link)
                os.rename(real, inside)

        t = threading.Thread(target=swap)
        t.start()
        try:
            leaked = 0
            for _ in range(600):
                _, _, body = self.get("/images/swap/x.png")
                leaked += body == b"SECRET"
        finally:
            stop.set()
            t.join()
        self.assertEqual(leaked, 0)
        self.assertEqual(self.get("/images/../secret.png")[0], 404)


class SoundBehaviour(unittest.TestCase):
    """What already held, kept from regressing."""

    def test_access_and_numbers(self):
        a, b = new_player("a"), new_player("b")
        cases = [
            ("forged cookie", "KRV_00001103", {"Krvos": str(a["id"])}, "VSID=" + "0" * 64, "KRV_ERROR_3002"),
            ("another player's id", "KRV_00001103", {"Krvos": str(b["id"])}, a["cookie"], "KRV_ERROR_3003"),
            ("another player's room", "KRV_00001122", {"RMID": 1}, a["cookie"], "KRV_ERROR_3003"),
            ("an unknown room", "KRV_00001122", {"RMID": 999999}, a["cookie"], "KRV_ERROR_2838"),
            ("a number as text", "KRV_00001117", {"Krvos": str(a["id"]), "MLID": "2", "PRCT": "1e3"}, a["cookie"], "KRV_ERROR_2829"),
            ("a negative count", "KRV_00001117", {"Krvos": str(a["id"]), "MLID": "2", "PRCT": "-5"}, a["cookie"], "KRV_ERROR_2829"),
            ("a float id", "KRV_00001138", {"Krvos": a["id"], "FUID": 1.5}, a["cookie"], "KRV_ERROR_1001"),
        ]
        for name, key, value, cookie, expected in cases:
            with self.subTest(name):
                _, _, answer = call(key, value, cookie)
                self.assertEqual(refusal(answer), expected)

    def test_strict_json_and_clean_log_lines(self):
        cases = [
            ("a comment", 'jsonstr={"key":"KRV_00001123",/* x */"value":{"CFID":2}}', "KRV_ERROR_1001"),
            ("a line comment", 'jsonstr={"key":"KRV_00001123",\n// x\n"value":{"CFID":2}}', "KRV_ERROR_1001"),
            ("a forged log line", message("KRV\nKRV_1 user=1 status=10000\x1b[31m", {}), "KRV_ERROR_1002"),
        ]
        for name, body, expected in cases:
            with self.subTest(name), connect() as s:
                s.sendall(request(body))
                self.assertEqual(refusal(json.loads(read_answer(s)[2])), expected)
        log = SERVER.log_text()
        self.assertNotIn(b"\nKRV_1 user=1", log)
        self.assertNotIn(b"\x1b", log)

    def test_parallel_double_spend_is_charged_once(self):
        p = new_player("spender")
        _, _, info = call("KRV_00001103", {"Krvos": str(p["id"])}, p["cookie"])
        diamonds = info["MegBody"]["DiamondsValue"]
        price = 150  # the airship, more than half of the start diamonds
        results = []

        def buy():
            results.append(call("KRV_00001151", {"Krvos": str(p["id"]), "PLID": 3}, p["cookie"])[2])

        threads = [threading.Thread(target=buy) for _ in range(8)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        _, _, info = call("KRV_00001103", {"Krvos": str(p["id"])}, p["cookie"])
        wins = sum(r.get("MegSte") == 10000 for r in results)
        self.assertLessEqual(wins, 1)
        self.assertEqual(info["MegBody"]["DiamondsValue"], diamonds - price * wins)


def peak_rss_mib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
    return 0.0


class Floods(unittest.TestCase):
    """Registration and login floods from one client, against the shipped limits and the
    shipped password hashing (its real time and memory)."""

    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="vesmora_floods_")
        cls.server = Server(SERVER.binary, cls.root, {"limits": {"workers": 16}})
        cls.port = cls.server.port

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        shutil.rmtree(cls.root, ignore_errors=True)

    def call(self, key, value, forwarded=None):
        extra = f"X-Forwarded-For: {forwarded}\r\n" if forwarded else ""
        return call(key, value, port=self.port, extra=extra)[2]

    def register(self, forwarded=None):
        return self.call("KRV_00001144", {"RGCK": "flood"}, forwarded)

    def login(self, logon, password):
        start = time.monotonic()
        answer = self.call("KRV_00001102", {"ACTS": logon, "LAPS": password, "LGCK": "flood"})
        return refusal(answer) or "ok", time.monotonic() - start

    def test_0_concurrent_hashes_are_capped(self):
        # 16 registrations at once: each hash takes 64 MiB, so all at once would take 1 GiB.
        before = peak_rss_mib(self.server.proc.pid)
        answers = [None] * 16
        def one(i):
            answers[i] = self.register()
        threads = [threading.Thread(target=one, args=(i,)) for i in range(16)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        keys = [refusal(a) or "ok" for a in answers]
        self.assertTrue(set(keys) <= {"ok", "KRV_ERROR_1005"}, keys)
        self.assertGreaterEqual(keys.count("ok"), 4)
        type(self).player = next(a["MegBody"] for a in answers if a.get("MegSte") == 10000)
        self.assertLess(peak_rss_mib(self.server.proc.pid) - before, 400)

    def test_1_registrations_from_one_address_are_limited(self):
        # A made-up forwarded address from a peer that is no trusted balancer changes nothing.
        keys = [refusal(self.register(f"10.0.0.{i}")) or "ok" for i in range(30)]
        self.assertLessEqual(keys.count("ok"), 20 - 16 + 1)  # the shipped burst, less the test above
        self.assertEqual(keys[-1], "KRV_ERROR_2002")

    def test_2_wrong_passwords_lock_the_account_and_unknown_names_cost_the_same(self):
        logon, password = self.player["LogonName"], self.player["LogonPwd"]
        known = sorted(self.login(logon, f"wrong{i}")[1] for i in range(3))
        unknown = sorted(self.login(f"vm0000000{i}", "wrong")[1] for i in range(3))
        self.assertGreater(unknown[1], known[1] * 0.3, (known, unknown))
        keys = [self.login(logon, f"guess{i}")[0] for i in range(15)]
        self.assertEqual(keys.count("KRV_ERROR_2001"), 2)  # five wrong in all, then locked
        self.assertEqual(set(keys[2:]), {"KRV_ERROR_2003"})
        self.assertEqual(self.login(logon, password)[0], "KRV_ERROR_2003")


def rss_mib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class OwnServer(unittest.TestCase):
    """A server of the class's own, for limits the shared one must not have."""
    CONFIG = {}
    PREEXEC = None

    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="vesmora_hostile_own_")
        config = {"accounts": {"pwhash_opslimit": 1, "pwhash_memlimit": 8192}}
        config.update(cls.CONFIG)
        cls.server = Server(SERVER.binary, cls.root, config, cls.PREEXEC)
        cls.port = cls.server.port

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        shutil.rmtree(cls.root, ignore_errors=True)


class SlowReaders(OwnServer):
    """A file answer costs a descriptor, not the file's bytes, while its reader dawdles."""
    CONFIG = {"limits": {"max_connections_per_address": 1000, "io_threads": 2, "workers": 4}}

    def test_readers_that_never_read_hold_no_copies(self):
        size = 3 << 20
        with open(os.path.join(self.server.images, "big.png"), "wb") as f:
            f.write(os.urandom(size))
        before = rss_mib(self.server.proc.pid)
        readers = []
        try:
            for i in range(32):
                s = socket.socket()
                s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
                s.settimeout(5)
                s.connect(("127.0.0.1", self.port))
                s.sendall(b"GET /images/big.png HTTP/1.1\r\nHost: x\r\nRange: bytes=%d-\r\n\r\n" % (i * 1000))
                readers.append(s)
            for s in readers:
                self.assertEqual(s.recv(12), b"HTTP/1.1 206")  # every answer under way
            self.assertLess(rss_mib(self.server.proc.pid) - before, 24)  # 32 copies would be 96 MiB
            with connect(port=self.port) as s:  # read to the end, it is the whole file
                s.sendall(b"GET /images/big.png HTTP/1.1\r\nHost: x\r\n\r\n")
                status, _, body = read_answer(s)
                self.assertEqual((status, len(body)), (200, size))
        finally:
            for s in readers:
                s.close()


class Descriptors(OwnServer):
    """Out of descriptors, the server rests instead of spinning, and serves again once one is freed."""
    CONFIG = {"limits": {"max_connections_per_address": 1000, "io_threads": 2, "workers": 2, "db_connections": 2}}

    @staticmethod
    def PREEXEC():
        import resource
        resource.setrlimit(resource.RLIMIT_NOFILE, (64, 64))

    def test_exhausted_descriptors_neither_spin_nor_stay_lost(self):
        # Once while descriptors are free: UBSan probes memory through a pipe, so its type
        # checks must have seen this request's path before none is left.
        status, _, expected = call("KRV_00001123", {"CFID": 2}, port=self.port)
        self.assertEqual(status, 200)
        held = []
        try:
            for _ in range(90):  # the kernel queues what the server cannot take
                held.append(connect(port=self.port, timeout=0.5))
            cpu = cpu_seconds(self.server.proc.pid)
            waiting = held[-1]
            waiting.sendall(request(message("KRV_00001123", {"CFID": 2})))  # needs no further descriptor
            with self.assertRaises(socket.timeout):  # not accepted yet: no answer
                waiting.recv(1)
            self.assertLess(cpu_seconds(self.server.proc.pid) - cpu, 0.2, "the server spins")
            for s in held[:40]:
                s.close()
            waiting.settimeout(5)
            status, _, body = read_answer(waiting)
            self.assertEqual((status, json.loads(body)), (200, expected))
        finally:
            for s in held:
                s.close()
        self.assertEqual(self.server.log_text().count(b"out of file descriptors"), 1)


PROXY_SIG = b"\r\n\r\n\0\r\nQUIT\n"


def proxy_v2(client):
    return PROXY_SIG + b"\x21\x11\x00\x0c" + socket.inet_aton(client) + socket.inet_aton("127.0.0.1") + b"\x30\x39\x1f\x90"


class Balancer(OwnServer):
    """Behind the balancer, only its PROXY header names the client; nothing else may connect."""
    CONFIG = {"throttle": {"proxy_protocol": True, "trusted_proxies": ["127.0.0.1"]},
              "accounts": {"pwhash_opslimit": 1, "pwhash_memlimit": 8192, "secure_cookie": True}}

    def ask(self, raw, source=None):
        with connect(port=self.port, source=source) as s:
            try:
                s.sendall(raw)
                return read_answer(s)
            except (ConnectionResetError, BrokenPipeError):
                return 0, {}, b""

    def test_only_the_balancer_names_the_client(self):
        reg = request(message("KRV_00001144", {"RGCK": "lb"}))
        cases = [
            ("PROXY header from the balancer", proxy_v2("198.51.100.4") + reg, None, 200),
            ("its own health check (LOCAL)", PROXY_SIG + b"\x20\x00\x00\x00GET /health HTTP/1.0\r\n\r\n", None, 200),
            ("no header", reg, None, 0),
            ("a forwarded-for header instead", request(message("KRV_00001144", {"RGCK": "lb"}),
                                                       extra="X-Forwarded-For: 198.51.100.4\r\n"), None, 0),
            ("the text form of the header", b"PROXY TCP4 198.51.100.4 127.0.0.1 1 2\r\n" + reg, None, 0),
            ("a header from another peer", proxy_v2("198.51.100.4") + reg, "127.0.0.2", 0),
        ]
        for name, raw, source, status in cases:
            with self.subTest(name):
                self.assertEqual(self.ask(raw, source)[0], status)

    def test_the_session_cookie_is_https_only(self):
        _, _, body = self.ask(proxy_v2("198.51.100.5") + request(message("KRV_00001144", {"RGCK": "lb"})))
        reg = json.loads(body)["MegBody"]
        login = message("KRV_00001102", {"ACTS": reg["LogonName"], "LAPS": reg["LogonPwd"], "LGCK": "lb"})
        _, headers, _ = self.ask(proxy_v2("198.51.100.5") + request(login))
        self.assertIn("; Secure", headers["set-cookie"])


class Shutdown(unittest.TestCase):
    def test_sigterm_closes_idle_keep_alive_at_once(self):
        global SERVER
        with connect() as s:
            s.sendall(request(message("KRV_00001123", {"CFID": 2})))
            self.assertEqual(read_answer(s)[0], 200)
            start = time.monotonic()
            SERVER.proc.send_signal(signal.SIGTERM)
            self.assertTrue(closed(s))
            self.assertEqual(SERVER.proc.wait(5), 0)
            self.assertLess(time.monotonic() - start, IDLE_MS / 1000)


def main():
    global SERVER
    binary = sys.argv.pop(1)
    root = tempfile.mkdtemp(prefix="vesmora_hostile_")
    try:
        SERVER = Server(binary, root)
        loader = unittest.TestLoader()
        suite = unittest.TestSuite()
        for case in (Framing, HeldSockets, Images, SoundBehaviour, Floods, SlowReaders, Descriptors, Balancer,
                     Shutdown):  # shutdown last
            suite.addTests(loader.loadTestsFromTestCase(case))
        ok = unittest.TextTestRunner(verbosity=2).run(suite).wasSuccessful()
        SERVER.stop()
        return 0 if ok else 1
    finally:
        if SERVER and SERVER.proc.poll() is None:
            SERVER.proc.kill()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
