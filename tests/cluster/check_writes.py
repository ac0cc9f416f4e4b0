#!/usr/bin/env python3
"""Compares a fault run's write log (vesmora-loadgen --write-log) with the database.

Every acknowledged write must be in the database exactly once. A write that failed may
or may not have been carried out, so it widens the allowed range by one; anything
outside the range is a lost or doubled write:
  bag counts     acknowledged buys - uses (the items no other rule grants)
  sign-ins       a player registered in the run has one per acknowledged sign-in
  intimacy       the gains of acknowledged settlements and flowers, per anchor
  grabs          every acknowledged grab has its row
  balances       no gold, diamonds, power or bag count below zero
Per fault window (name, start, end in seconds of the run): the longest time without an
acknowledged write, the requests failed and the players who saw an error box.

  check_writes.py --log DIR --db DIR --config server.json [--faults FILE] [--report FILE.json]

DIR of --db holds users.csv (id,sign_count,gold,diamonds,power), bag.csv (user_id,mall_id,count),
intimacy.csv (user_id,anchor_id,value), grabs.csv (house_id,grabber): psql -A -F, output.
"""
import argparse
import collections
import csv
import glob
import json
import os
import sys

# The message keys of the writes the simulator logs.
BUY, USE, SIGN, SETTLE, GRAB, FLOWER = "KRV_00001117", "KRV_00001118", "KRV_00001128", "KRV_00001133", "KRV_00001166", "KRV_00001130"


def read_log(folder):
    entries = []
    dec = json.JSONDecoder()
    for path in sorted(glob.glob(os.path.join(folder, "*"))):
        with open(path, encoding="utf-8") as f:
            for line in f:
                line = line.rstrip("\n")
                if not line:
                    continue
                ms, kind, uid, rest = line.split(" ", 3)
                request, end = dec.raw_decode(rest)
                answer, _ = dec.raw_decode(rest[end:].lstrip())
                entries.append({"t": int(ms) / 1000.0, "ack": kind == "ack", "user": int(uid),
                                "key": request.get("key", ""), "value": request.get("value", {}), "answer": answer})
    entries.sort(key=lambda e: e["t"])
    return entries


def read_csv(path, cols):
    rows = []
    if not os.path.exists(path):
        return rows
    with open(path, newline="") as f:
        for r in csv.reader(f):
            if len(r) == len(cols):
                rows.append({c: int(v) for c, v in zip(cols, r)})
    return rows


def num(v):
    try:
        return int(str(v))
    except ValueError:
        return 0


class Range:
    """What the database may hold: acknowledged writes move both ends, failed ones one."""

    def __init__(self):
        self.low = self.high = 0

    def add(self, amount, acknowledged):
        if acknowledged or amount < 0:
            self.low += amount
        if acknowledged or amount > 0:
            self.high += amount

    def holds(self, v):
        return self.low <= v <= self.high


def check(entries, tables, config, open_malls):
    faults = []
    gain_win = config["game_config"].get("11", 0)
    gain_loss = config["game_config"].get("13", 0)
    flower = config["flower"]["intimacy"]
    bags = collections.defaultdict(Range)
    signs = collections.defaultdict(Range)
    intimacy = collections.defaultdict(Range)
    grabs = set()
    counted = collections.Counter()
    for e in entries:
        if e["user"] <= 0:
            continue
        v, u, ack = e["value"], e["user"], e["ack"]
        k = e["key"]
        if k == BUY and num(v.get("MLID")) not in open_malls:
            bags[(u, num(v.get("MLID")))].add(num(v.get("PRCT")), ack)
        elif k == USE and num(v.get("MLID")) not in open_malls:
            bags[(u, num(v.get("MLID")))].add(-num(v.get("USCT")), ack)
        elif k == SIGN:
            signs[u].add(1, ack)
        elif k == SETTLE:
            intimacy[(u, num(v.get("ANID")))].add(gain_win if num(v.get("SOVL")) > 0 else gain_loss, ack)
        elif k == FLOWER:
            intimacy[(u, num(v.get("AHID")))].add(flower, ack)
        elif k == GRAB and ack:
            grabs.add((num(v.get("FRMID")), u))
        if ack:
            counted[k] += 1
    players = {e["user"] for e in entries if e["user"] > 0}
    users = {r["id"]: r for r in tables["users"]}
    bag = {(r["user_id"], r["mall_id"]): r["count"] for r in tables["bag"]}
    inti = {(r["user_id"], r["anchor_id"]): r["value"] for r in tables["intimacy"]}
    rows = {(r["house_id"], r["grabber"]) for r in tables["grabs"]}

    def fault(kind, subject, expected, found):
        faults.append({"kind": kind, "subject": subject, "expected": expected, "found": found})

    for key, r in bags.items():
        found = bag.get(key, 0)
        if not r.holds(found):
            fault("bag", key, [r.low, r.high], found)
    for u, r in signs.items():
        found = users.get(u, {}).get("sign_count", 0)
        if not r.holds(found):
            fault("sign-in", u, [r.low, r.high], found)
    for key, r in intimacy.items():
        found = inti.get(key, 0)
        if not r.holds(found):
            fault("intimacy", key, [r.low, r.high], found)
    for g in sorted(grabs - rows):
        fault("grab", g, "a row", None)
    for r in tables["users"]:
        if min(r["gold"], r["diamonds"], r["power"]) < 0:
            fault("negative balance", r["id"], ">= 0", [r["gold"], r["diamonds"], r["power"]])
    for key, c in bag.items():
        if c < 0:
            fault("negative bag", key, ">= 0", c)
    return faults, dict(counted), len(players)


def windows(entries, spans):
    out = []
    acks = [e["t"] for e in entries if e["ack"]]
    for name, start, end in spans:
        inside = [t for t in acks if start <= t <= end]
        edges = [max([t for t in acks if t < start], default=start)] + inside + \
                [min([t for t in acks if t > end], default=end)]
        gap = max((b - a for a, b in zip(edges, edges[1:])), default=end - start)
        fails = [e for e in entries if not e["ack"] and start <= e["t"] <= end]
        active = {e["user"] for e in entries if start <= e["t"] <= end and e["user"] > 0}
        boxed = {e["user"] for e in fails if e["user"] > 0}
        kinds = collections.Counter(
            f"{e['key'][-4:]} {e['answer'].get('error', '?') if isinstance(e['answer'], dict) else '?'}" for e in fails)
        out.append({"fault": name, "seconds_without_writes": round(gap, 2), "requests_failed": len(fails),
                    "players_with_error_box": len(boxed), "players_in_window": len(active),
                    "failures_by_kind": dict(kinds)})
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--log", required=True)
    ap.add_argument("--db", required=True)
    ap.add_argument("--config", required=True)
    ap.add_argument("--faults")
    ap.add_argument("--report")
    ap.add_argument("--open-malls", default="1", help="items other rules grant too (the flower)")
    a = ap.parse_args()
    entries = read_log(a.log)
    tables = {
        "users": read_csv(os.path.join(a.db, "users.csv"), ["id", "sign_count", "gold", "diamonds", "power"]),
        "bag": read_csv(os.path.join(a.db, "bag.csv"), ["user_id", "mall_id", "count"]),
        "intimacy": read_csv(os.path.join(a.db, "intimacy.csv"), ["user_id", "anchor_id", "value"]),
        "grabs": read_csv(os.path.join(a.db, "grabs.csv"), ["house_id", "grabber"]),
    }
    with open(a.config, encoding="utf-8") as f:
        config = json.load(f)
    faults, counted, players = check(entries, tables, config, {num(m) for m in a.open_malls.split(",") if m})
    spans = []
    if a.faults:
        with open(a.faults) as f:
            for line in f:
                p = line.split()
                if len(p) == 3:
                    spans.append((p[0], float(p[1]), float(p[2])))
    report = {"players": players, "acknowledged": counted, "faults": faults, "windows": windows(entries, spans)}
    if a.report:
        with open(a.report, "w") as f:
            json.dump(report, f, indent=1, default=str)
    print(f"{players} players, acknowledged writes: " + ", ".join(f"{k} {v}" for k, v in sorted(counted.items())))
    for w in report["windows"]:
        print(f"{w['fault']}: {w['seconds_without_writes']} s without writes, {w['requests_failed']} requests failed, "
              f"{w['players_with_error_box']} of {w['players_in_window']} players saw an error box" +
              "".join(f"; {k} ×{n}" for k, n in sorted(w["failures_by_kind"].items())))
    for fl in faults:
        print(f"FAULT {fl['kind']} {fl['subject']}: expected {fl['expected']}, found {fl['found']}")
    if not counted:
        print("no write was acknowledged: nothing was checked")
        return 1
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
