#!/usr/bin/python3
"""The operator console driven in a real headless Chromium (Debian's chromium, chromium-driver and
python3-selenium): log in, find the demo's player, grant 100 diamonds, see the ledger row and the
balance, ban, see the player's next request refused, unban; and the usual faults of such pages.

Usage: console_browser_test.py VESMORA_SERVER
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.parse
import urllib.request

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.common.exceptions import WebDriverException
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support import expected_conditions
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError:
    print("python3-selenium is not installed (scripts/deps.sh installs it)")
    sys.exit(77)

SERVER = sys.argv[1]
PASSWORD = "console test secret 42"
work = tempfile.mkdtemp(prefix="vesmora-console.")
procs = []


def fail(msg):
    print("console: FAIL: " + msg)
    sys.exit(1)


def api(addr, key, value, cookie=None):
    body = urllib.parse.urlencode({"jsonstr": json.dumps({"key": key, "value": value})}).encode()
    req = urllib.request.Request("http://%s/API.asmx/AnchorAPI" % addr, data=body)
    if cookie:
        req.add_header("Cookie", cookie)
    with urllib.request.urlopen(req, timeout=10) as r:
        return json.loads(r.read().decode()), r.headers.get("Set-Cookie", "")


def main():
    chromium = shutil.which("chromium") or shutil.which("chromium-browser")
    driver_bin = shutil.which("chromedriver")
    if not chromium or not driver_bin:
        print("chromium and chromedriver are not installed (scripts/deps.sh installs them)")
        sys.exit(77)
    db = os.path.join(work, "game.db")
    add = subprocess.run([SERVER, "admin", "add", "mei", "--db", db], input=PASSWORD + "\n", text=True,
                         capture_output=True)
    if add.returncode != 0:
        fail("admin add: " + add.stdout + add.stderr)
    out = open(os.path.join(work, "server.out"), "w+")
    server = subprocess.Popen([SERVER, "--port", "0", "--admin-port", "0", "--db", db, "--images", work],
                              stdout=out, stderr=open(os.path.join(work, "server.err"), "w"))
    procs.append(server)
    addr = admin = None
    for _ in range(100):
        out.seek(0)
        lines = out.read().splitlines()
        addr = next((l.split()[-1] for l in lines if l.startswith("listening on")), None)
        admin = next((l.split()[-1] for l in lines if l.startswith("admin on")), None)
        if addr and admin:
            break
        time.sleep(0.1)
    if not admin:
        fail("the server did not start")

    # A player of the demo world: register and log in as the game does.
    reg, _ = api(addr, "KRV_00001144", {"RGCK": "browser-test"})
    logon, pwd = reg["MegBody"]["LogonName"], reg["MegBody"]["LogonPwd"]
    answer, set_cookie = api(addr, "KRV_00001102", {"ACTS": logon, "LAPS": pwd, "LGCK": "browser-test"})
    player_id = str(answer["MegBody"]["Krvos"])
    player_cookie = set_cookie.split(";")[0]

    opts = webdriver.ChromeOptions()
    opts.binary_location = chromium
    for flag in ("--headless=new", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--user-data-dir=" + os.path.join(work, "profile")):
        opts.add_argument(flag)
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        opts.add_argument("--no-sandbox")
    browser = webdriver.Chrome(service=Service(driver_bin), options=opts)
    browser.implicitly_wait(10)

    def submit(button_id):
        """Clicks and waits for the page the form leads to."""
        old = browser.find_element(By.TAG_NAME, "html")
        browser.find_element(By.ID, button_id).click()
        WebDriverWait(browser, 10, ignored_exceptions=(WebDriverException,)).until(expected_conditions.staleness_of(old))

    try:
        base = "http://" + admin
        browser.get(base + "/console")
        browser.find_element(By.ID, "name").send_keys("mei")
        browser.find_element(By.ID, "password").send_keys(PASSWORD)
        submit("login")
        browser.find_element(By.ID, "q").send_keys(player_id)
        submit("find")
        old = browser.find_element(By.TAG_NAME, "html")
        browser.find_element(By.LINK_TEXT, player_id).click()
        WebDriverWait(browser, 10, ignored_exceptions=(WebDriverException,)).until(expected_conditions.staleness_of(old))
        before = int(browser.find_element(By.ID, "diamonds").text)
        browser.find_element(By.ID, "kind").send_keys("diamonds")
        browser.find_element(By.ID, "amount").send_keys("100")
        browser.find_element(By.ID, "reason").send_keys("lost in a crash")
        submit("grant")
        if int(browser.find_element(By.ID, "diamonds").text) != before + 100:
            fail("the balance did not follow the grant")
        ledger = browser.find_element(By.ID, "ledger").text
        if "operator mei: lost in a crash" not in ledger or "100" not in ledger:
            fail("no ledger row for the grant: " + ledger)
        page = browser.page_source
        if PASSWORD in page or "password" in browser.current_url or PASSWORD in browser.current_url:
            fail("a secret is in the page or its address")

        browser.find_element(By.ID, "ban-reason").send_keys("cheating")
        submit("ban")
        if browser.find_element(By.ID, "banned").text != "yes":
            fail("the ban did not show")
        refused, _ = api(addr, "KRV_00001103", {"Krvos": player_id}, player_cookie)
        if refused.get("ReturnKey") != "KRV_ERROR_2004":
            fail("a banned player's request was not refused: %s" % refused)
        submit("ban")  # now "Unban"
        if browser.find_element(By.ID, "banned").text != "no":
            fail("the unban did not show")

        # The console's cookie: HttpOnly and SameSite=Strict; a change without the token is refused.
        cookie = next(c for c in browser.get_cookies() if c["name"] == "VSOP")
        if not cookie.get("httpOnly") or cookie.get("sameSite") != "Strict":
            fail("the console cookie is not HttpOnly and SameSite=Strict: %s" % cookie)
        forged = urllib.request.Request(base + "/console/grant", data=urllib.parse.urlencode(
            {"id": player_id, "kind": "gold", "amount": "5", "reason": "forged"}).encode())
        forged.add_header("Cookie", "VSOP=" + cookie["value"])
        try:
            urllib.request.urlopen(forged, timeout=10)
            fail("a change without the form's token was accepted")
        except urllib.error.HTTPError as e:
            if e.code != 403:
                fail("a change without the token answered %d" % e.code)
        # Each cookie opens only its own door.
        with_op, _ = api(addr, "KRV_00001103", {"Krvos": player_id}, "VSOP=" + cookie["value"])
        if with_op.get("ReturnKey") != "KRV_ERROR_3002":
            fail("the console's cookie reached the players' API: %s" % with_op)
        as_player = urllib.request.Request(base + "/console/player?id=" + player_id)
        as_player.add_header("Cookie", player_cookie)
        with urllib.request.urlopen(as_player, timeout=10) as r:
            if "Grant or take" in r.read().decode():
                fail("a player's cookie opened the console")
    finally:
        browser.quit()
    check = subprocess.run([SERVER, "admin", "ledger-check", "--db", db], capture_output=True, text=True)
    if check.returncode != 0:
        fail("ledger check: " + check.stdout)
    print("console: passed (" + check.stdout.strip().splitlines()[-1] + ")")


try:
    main()
finally:
    for p in procs:
        p.terminate()
        p.wait()
    shutil.rmtree(work, ignore_errors=True)
