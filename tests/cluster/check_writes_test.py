#!/usr/bin/env python3
"""The fault runs' checker finds a lost and a doubled write, and lets a failed one go either way."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CONFIG = os.path.join(HERE, "..", "..", "server", "config", "vesmora-server.json")

BUY = '{"key":"KRV_00001117","value":{"Krvos":"%d","MLID":"3","PRCT":"1"}} {}'
USE = '{"key":"KRV_00001118","value":{"Krvos":"%d","MLID":"3","USCT":"1"}} {}'
SIGN = '{"key":"KRV_00001128","value":{"Krvos":"%d"}} {"SignNumber":1}'
WIN = '{"key":"KRV_00001133","value":{"Krvos":"%d","SOVL":"500","ANID":2}} {"IntimacyValue":10}'
GRAB = '{"key":"KRV_00001166","value":{"Krvos":"%d","FRMID":77}} {}'


def run(log_lines, users, bag=(), intimacy=(), grabs=(), faults=None):
    with tempfile.TemporaryDirectory() as d:
        os.mkdir(os.path.join(d, "log"))
        os.mkdir(os.path.join(d, "db"))
        with open(os.path.join(d, "log", "writes.0"), "w") as f:
            f.write("".join(line + "\n" for line in log_lines))
        for name, rows in (("users", users), ("bag", bag), ("intimacy", intimacy), ("grabs", grabs)):
            with open(os.path.join(d, "db", name + ".csv"), "w") as f:
                f.write("".join(",".join(map(str, r)) + "\n" for r in rows))
        cmd = [sys.executable, os.path.join(HERE, "check_writes.py"), "--log", os.path.join(d, "log"),
               "--db", os.path.join(d, "db"), "--config", CONFIG, "--report", os.path.join(d, "report.json")]
        if faults:
            with open(os.path.join(d, "faults"), "w") as f:
                f.write(faults)
            cmd += ["--faults", os.path.join(d, "faults")]
        p = subprocess.run(cmd, capture_output=True, text=True)
        with open(os.path.join(d, "report.json")) as f:
            return p.returncode, json.load(f), p.stdout


class CheckWrites(unittest.TestCase):
    def test_each_write_kind_lost_doubled_or_in_range(self):
        # (log, database rows, the fault kinds the checker must report)
        u = (7, 1, 100, 50, 0)
        cases = [
            ("all there", [f"1000 ack 7 {BUY % 7}", f"1100 ack 7 {BUY % 7}", f"1200 ack 7 {USE % 7}",
                           f"1300 ack 7 {SIGN % 7}", f"1400 ack 7 {WIN % 7}", f"1500 ack 7 {GRAB % 7}"],
             dict(users=[u], bag=[(7, 3, 1)], intimacy=[(7, 2, 10)], grabs=[(77, 7)]), []),
            ("a lost buy", [f"1000 ack 7 {BUY % 7}", f"1100 ack 7 {BUY % 7}"], dict(users=[u], bag=[(7, 3, 1)]), ["bag"]),
            ("a doubled buy", [f"1000 ack 7 {BUY % 7}"], dict(users=[u], bag=[(7, 3, 2)]), ["bag"]),
            ("a failed buy either way", [f"1000 ack 7 {BUY % 7}", f"1100 fail 7 {BUY % 7}"],
             dict(users=[u], bag=[(7, 3, 2)]), []),
            ("a lost sign-in", [f"1000 ack 7 {SIGN % 7}"], dict(users=[(7, 0, 100, 50, 0)]), ["sign-in"]),
            ("a settlement granted twice", [f"1000 ack 7 {WIN % 7}"], dict(users=[u], intimacy=[(7, 2, 20)]),
             ["intimacy"]),
            ("a lost grab", [f"1000 ack 7 {GRAB % 7}"], dict(users=[u]), ["grab"]),
            ("a negative balance", [f"1000 ack 7 {BUY % 7}"], dict(users=[(7, 1, -5, 50, 0)], bag=[(7, 3, 1)]),
             ["negative balance"]),
        ]
        for name, log, tables, expected in cases:
            with self.subTest(name):
                rc, report, out = run(log, **tables)
                self.assertEqual(sorted(f["kind"] for f in report["faults"]), sorted(expected), out)
                self.assertEqual(rc, 1 if expected else 0, out)

    def test_fault_windows_count_the_gap_the_failures_and_the_players(self):
        log = [f"1000 ack 7 {BUY % 7}", f"2000 fail 7 {BUY % 7}", f"2500 fail 8 {SIGN % 8}",
               f"2600 fail 8 {SIGN % 8}", f"6000 ack 8 {BUY % 8}", f"7000 ack 7 {USE % 7}"]
        rc, report, out = run(log, users=[(7, 0, 1, 1, 0), (8, 0, 1, 1, 0)], bag=[(7, 3, 0), (8, 3, 1)],
                              faults="leader 1.5 5.5\n")
        self.assertEqual(rc, 0, out)
        w = report["windows"][0]
        self.assertEqual((w["seconds_without_writes"], w["requests_failed"], w["players_with_error_box"]),
                         (5.0, 3, 2), out)

    def test_a_run_that_acknowledged_nothing_checked_nothing(self):
        rc, report, out = run([f"1000 fail 7 {BUY % 7}"], users=[(7, 0, 1, 1, 0)])
        self.assertEqual(rc, 1, out)
        self.assertIn("nothing was checked", out)


if __name__ == "__main__":
    unittest.main()
