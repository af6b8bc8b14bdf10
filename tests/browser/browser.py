"""What the browser tests share: the run's programs and rooms (from the environment that
tests/browser/run sets), a headless Chromium, waits that say what they saw, and the room's
own view of itself (its status request, the venue database)."""

import json
import os
import signal
import subprocess
import sys
import time
import unittest
import urllib.parse

from selenium import webdriver
from selenium.common.exceptions import WebDriverException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

URL = os.environ["ROOMWEB_URL"]
WORK = os.environ["ROOMWEB_TEST_WORK"]
ARTIFACTS = os.path.join(WORK, "artifacts")
ROOMCTL = os.environ["ROOMWEB_TEST_ROOMCTL"]
PAIRING_URL = os.environ["ROOMWEB_TEST_PAIRING_URL"]
# Sanitized programs run several times slower; every bound grows with them.
SLOWNESS = int(os.environ.get("ROOMWEB_TEST_SLOWNESS", "1"))


def cashier():
    """The run's cashier account and its password."""
    with open(os.environ["ROOMWEB_TEST_CASHIER_PASSWORD_FILE"], encoding="utf-8") as file:
        return os.environ["ROOMWEB_TEST_CASHIER"], file.readline().rstrip("\n")


def sql(query):
    """The rows of a query run as the database's root, each a list of texts."""
    out = subprocess.run(
        ["mariadb", "--no-defaults", "--socket=" + os.environ["MARIADB_SOCKET"], "--user=root",
         "-N", "-B", "--raw", "-e", query],
        check=True, capture_output=True, text=True, timeout=30).stdout
    return [line.split("\t") for line in out.splitlines()]


def room_record(room):
    """status, players and user of the room's record."""
    status, players, user = sql(
        f"SELECT status, players, `user` FROM karaoke.room WHERE idroom = {int(room)}")[0]
    return int(status), int(players), user


def room_port(room):
    return int(sql(f"SELECT port FROM authentification.koneksi WHERE idroom = {int(room)}")[0][0])


def pairing_url(room):
    """The address that the room's QR code carries: its channel and the code it stored."""
    channel, code = sql(
        f"SELECT channel, kode FROM authentification.koneksi WHERE idroom = {int(room)}")[0]
    return PAIRING_URL.replace("{channel}", urllib.parse.quote(channel, safe="")).replace(
        "{code}", urllib.parse.quote(code, safe=""))


def room_status(room):
    """The room's own answer to the status request "38#" ("11#song;length;position;mic"), or
    None when it does not answer."""
    try:
        done = subprocess.run(
            [ROOMCTL, "--timeout", "3000", "127.0.0.1", str(room_port(room)), "38#"],
            capture_output=True, text=True, timeout=10)
    except subprocess.TimeoutExpired:
        return None
    return done.stdout.strip() if done.returncode == 0 else None


def playing_song(room):
    """The id of the song the room has loaded (0 for none), or None when it does not answer."""
    status = room_status(room)
    if not status or not status.startswith("11#"):
        return None
    return int(status[3:].split(";")[0])


class RoomProcess:
    """A room player of the run, as tests/browser/run started it: its pid in a file that the
    script reads to stop it, which a restart here rewrites."""

    # the players started here, kept to be reaped (the script stops those still running)
    _children = []

    def __init__(self, room):
        self.room = room
        self.pid_file = os.path.join(WORK, f"room-{room}.pid")
        self.program = os.path.join(WORK, f"room-{room}")
        self.output = os.path.join(WORK, f"room-{room}.out")

    def pid(self):
        with open(self.pid_file, encoding="ascii") as file:
            return int(file.read().strip())

    def running(self):
        try:
            os.kill(self.pid(), 0)
        except ProcessLookupError:
            return False
        # a player this test started and that ended stays a zombie until it is reaped
        try:
            with open(f"/proc/{self.pid()}/stat", encoding="ascii") as file:
                return file.read().split(") ")[1][0] != "Z"
        except FileNotFoundError:
            return False

    def stop(self, seconds):
        """Asks the player to close and waits until it has."""
        os.kill(self.pid(), signal.SIGTERM)
        wait_until(lambda: not self.running(), seconds, f"the player of room {self.room} to end",
                   lambda: f"process {self.pid()} still runs")
        self._reap()

    def start(self):
        """Starts the player again under its computer name, as the script did."""
        with open(self.output, "ab") as output:
            child = subprocess.Popen(
                ["unshare", "--uts", "sh", "-c", 'hostname "$1" && exec "$2"', "room",
                 f"WEB-PC-{self.room}", os.path.join(self.program, "roomplayer")],
                stdin=subprocess.DEVNULL, stdout=output, stderr=output,
                env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
        RoomProcess._children.append(child)
        with open(self.pid_file, "w", encoding="ascii") as file:
            file.write(f"{child.pid}\n")

    def _reap(self):
        for child in [c for c in RoomProcess._children if c.pid == self.pid()]:
            child.wait(timeout=5)
            RoomProcess._children.remove(child)


def wait_until(condition, seconds, what, seen):
    """Polls condition() until it gives a true value, which it returns; after `seconds` (times
    the run's slowness) fails with what was awaited and what seen() says was there instead."""
    deadline = time.monotonic() + seconds * SLOWNESS
    while True:
        try:
            value = condition()
        except WebDriverException:
            value = None
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"waited {seconds * SLOWNESS} s for {what}; saw: {seen()}")
        time.sleep(0.1)


def chromium(name, phone):
    """A headless Chromium with a profile of its own in the run's folder; a phone's screen
    (360 x 740) or a desktop window. It reaches nothing but loopback addresses: no host name
    resolves and its background services stay off."""
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in [
            "--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
            "--user-data-dir=" + os.path.join(WORK, "profile-" + name),
            "--no-first-run", "--no-default-browser-check", "--disable-background-networking",
            "--disable-component-update", "--disable-sync", "--disable-default-apps",
            "--disable-extensions", "--metrics-recording-only", "--disable-domain-reliability",
            "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1", "--lang=id"]:
        options.add_argument(argument)
    if phone:
        options.add_experimental_option("mobileEmulation", {
            "deviceMetrics": {"width": 360, "height": 740, "pixelRatio": 2.0},
            "userAgent": "Mozilla/5.0 (Linux; Android 13; Pixel 7) AppleWebKit/537.36 "
                         "(KHTML, like Gecko) Chrome/120.0 Mobile Safari/537.36"})
    else:
        options.add_argument("--window-size=1280,900")
    options.add_experimental_option("prefs", {"intl.accept_languages": "id-ID,id"})
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    service = Service("/usr/bin/chromedriver",
                      log_path=os.path.join(ARTIFACTS, f"chromedriver-{name}.log"))
    return webdriver.Chrome(service=service, options=options)


class BrowserTest(unittest.TestCase):
    """A test class with one browser for all its tests. A failed test leaves a screenshot, the
    page's HTML and its console log in the run's folder and prints their paths."""

    PHONE = False

    @classmethod
    def setUpClass(cls):
        os.makedirs(ARTIFACTS, exist_ok=True)
        cls.driver = chromium(cls.__name__, cls.PHONE)
        cls.driver.set_page_load_timeout(30 * SLOWNESS)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()

    def tearDown(self):
        # a failure of the test is on the result's lists by now
        result = self._outcome.result
        if any(test is self for test, _ in result.failures + result.errors):
            self.keep_what_was_seen()

    def keep_what_was_seen(self):
        base = os.path.join(ARTIFACTS, self.id().rsplit(".", 2)[-2] + "." + self._testMethodName)
        try:
            self.driver.save_screenshot(base + ".png")
            with open(base + ".html", "w", encoding="utf-8") as file:
                file.write(self.driver.page_source)
            with open(base + ".console.txt", "w", encoding="utf-8") as file:
                for entry in self.driver.get_log("browser"):
                    file.write(json.dumps(entry) + "\n")
            print(f"\nwhat the browser showed: {base}.png, {base}.html, {base}.console.txt",
                  file=sys.stderr)
        except WebDriverException as failure:
            print(f"\nno screenshot of the page: {failure.msg}", file=sys.stderr)

    # ---- the page ---------------------------------------------------------------------

    def find(self, css):
        return self.driver.find_element(By.CSS_SELECTOR, css)

    def finds(self, css):
        return self.driver.find_elements(By.CSS_SELECTOR, css)

    def text(self, css):
        found = self.finds(css)
        return found[0].text if found else None

    def shown(self, css):
        found = self.finds(css)
        return bool(found) and found[0].is_displayed()

    def wait_for(self, condition, what, seconds=10, seen=None):
        """wait_until on the page: fails with what the page (or seen()) showed."""
        return wait_until(condition, seconds, what, seen or self.page_summary)

    def page_summary(self):
        try:
            body = self.find("body").text
        except WebDriverException as failure:
            return f"no page ({failure.msg})"
        return f"{self.driver.current_url} showing {body[:600]!r}"

    def wait_for_text(self, css, expected, seconds=10):
        """Waits until the element's text is one of `expected` (a text or a tuple of them)."""
        expected = (expected,) if isinstance(expected, str) else expected
        self.wait_for(lambda: self.text(css) in expected, f"{css} to read {' or '.join(expected)}",
                      seconds, lambda: f"{css} reads {self.text(css)!r}")

    def click(self, css, seconds=10):
        """Clicks the element once it is shown and enabled (found again should the page have
        drawn it anew meanwhile)."""

        refusal = []

        def clicked():
            element = next((e for e in self.finds(css) if e.is_displayed() and e.is_enabled()), None)
            if element is None:
                return None
            # in the middle of the screen, clear of the page's fixed header
            self.driver.execute_script("arguments[0].scrollIntoView({block: 'center'});", element)
            try:
                element.click()
            except WebDriverException as failure:
                refusal[:] = [failure.msg]
                return None
            return element

        return self.wait_for(clicked, f"{css} to be shown, enabled and clicked", seconds,
                             lambda: refusal[0] if refusal else self.page_summary())

    def type_into(self, css, text):
        field = self.find(css)
        field.clear()
        field.send_keys(text)

    def session_storage(self, key):
        return self.driver.execute_script("return sessionStorage.getItem(arguments[0]);", key)


__all__ = ["URL", "WORK", "SLOWNESS", "BrowserTest", "RoomProcess", "cashier", "pairing_url",
           "playing_song", "room_record", "room_status", "sql", "wait_until"]
