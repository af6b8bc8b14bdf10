#!/usr/bin/python3
"""Screenshots of the web controller beside the demo room, taken in a headless Chromium driven
through WebDriver: the guests' page on a phone (390 x 844), joined through the room's QR address,
with the song now playing, the queue and a search's results; and the cashier's board on a
desktop (1280 x 800), logged in.

  roomweb-screenshots.py --guest-address URL --console-address URL --account NAME
                         --password-file FILE --search TEXT --room ID --work DIR --out DIR

The cashier's password is read from the file's first line, so that it is on no command line.
Chromium's profile and driver log lie under DIR; the pictures are written to
OUT/roomweb-guest.png and OUT/roomweb-board.png. Exits 1, saying what the page showed instead,
when a page does not show what it should within its bound."""

import argparse
import base64
import os
import sys
import time

from selenium import webdriver
from selenium.common.exceptions import WebDriverException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

PHONE = (390, 844)
DESKTOP = (1280, 800)
# Each page's wait: long enough for the first poll of the rooms and a search's answer.
BOUND_SECONDS = 20


class PageFault(Exception):
    pass


def chromium(work, name, size, phone):
    """A headless Chromium with a profile of its own under `work`, at the given viewport size.
    It reaches nothing but loopback: no host name resolves and its background services stay
    off."""
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in [
            "--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
            "--user-data-dir=" + os.path.join(work, "profile-" + name), "--hide-scrollbars",
            "--no-first-run", "--no-default-browser-check", "--disable-background-networking",
            "--disable-component-update", "--disable-sync", "--disable-default-apps",
            "--disable-extensions", "--metrics-recording-only", "--disable-domain-reliability",
            "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1", "--lang=id"]:
        options.add_argument(argument)
    width, height = size
    if phone:
        options.add_experimental_option("mobileEmulation", {
            "deviceMetrics": {"width": width, "height": height, "pixelRatio": 1.0},
            "userAgent": "Mozilla/5.0 (Linux; Android 13; Pixel 7) AppleWebKit/537.36 "
                         "(KHTML, like Gecko) Chrome/120.0 Mobile Safari/537.36"})
    options.add_experimental_option("prefs", {"intl.accept_languages": "id-ID,id"})
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    service = Service("/usr/bin/chromedriver",
                      log_path=os.path.join(work, f"chromedriver-{name}.log"))
    driver = webdriver.Chrome(service=service, options=options)
    if not phone:
        # the viewport itself, whatever room the headless window keeps for its frame
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})
    driver.set_page_load_timeout(BOUND_SECONDS)
    return driver


def wait_for(driver, condition, what):
    """Polls condition() until it is true; after the bound fails with what was awaited and the
    start of what the page showed."""
    deadline = time.monotonic() + BOUND_SECONDS
    while True:
        try:
            if condition():
                return
        except WebDriverException:
            pass
        if time.monotonic() > deadline:
            try:
                seen = driver.find_element(By.TAG_NAME, "body").text[:400]
            except WebDriverException as failure:
                seen = f"no page ({failure.msg})"
            raise PageFault(f"waited {BOUND_SECONDS} s for {what}; the page showed {seen!r}")
        time.sleep(0.2)


def shown(driver, css):
    found = driver.find_elements(By.CSS_SELECTOR, css)
    return bool(found) and found[0].is_displayed()


def report_page_errors(driver, name):
    """The page's own error messages (a script's fault, a refused resource), which leave the
    picture looking right but tell of a broken page."""
    for entry in driver.get_log("browser"):
        message = entry.get("message", "")
        # the console asks whether it is logged in before its log-in form: 401 is the answer
        if "/api/console/me" in message and "status of 401" in message:
            continue
        if entry.get("level") == "SEVERE":
            print(f"roomweb-screenshots: the {name} page reported: {message}",
                  file=sys.stderr)


def save_whole_page(driver, path, width):
    """The page from its top to its end at the viewport's width, as a phone's owner sees it
    scrolling down."""
    height = driver.execute_script("return document.documentElement.scrollHeight;")
    shot = driver.execute_cdp_cmd("Page.captureScreenshot", {
        "format": "png", "captureBeyondViewport": True,
        "clip": {"x": 0, "y": 0, "width": width, "height": height, "scale": 1}})
    with open(path, "wb") as file:
        file.write(base64.b64decode(shot["data"]))


def guest_page(args):
    driver = chromium(args.work, "guest", PHONE, phone=True)
    try:
        driver.get(args.guest_address)
        wait_for(driver, lambda: shown(driver, "#room-view"), "the room's view after its QR address")
        wait_for(driver, lambda: driver.find_element(By.CSS_SELECTOR, "#now-title").text
                 not in ("", "No Song"), "the song now playing")
        wait_for(driver, lambda: driver.find_elements(By.CSS_SELECTOR, "#queue li"), "the queue")
        field = driver.find_element(By.CSS_SELECTOR, "#search-input")
        field.clear()
        field.send_keys(args.search + Keys.ENTER)
        results = driver.find_element(By.CSS_SELECTOR, "#search-results")
        wait_for(driver, lambda: results.get_attribute("aria-busy") is None
                 and driver.find_elements(By.CSS_SELECTOR, "#search-results li"),
                 f"the results of the search {args.search!r}")
        # the live progress bar and clock move on; the picture is taken at the top of the page
        driver.execute_script("window.scrollTo(0, 0);")
        save_whole_page(driver, os.path.join(args.out, "roomweb-guest.png"), PHONE[0])
        report_page_errors(driver, "guest")
    finally:
        driver.quit()


def board(args):
    with open(args.password_file, encoding="utf-8") as file:
        password = file.readline().rstrip("\n")
    driver = chromium(args.work, "console", DESKTOP, phone=False)
    try:
        driver.get(args.console_address)
        wait_for(driver, lambda: shown(driver, "#login-form"), "the log-in form")
        driver.find_element(By.CSS_SELECTOR, "#login-account").send_keys(args.account)
        driver.find_element(By.CSS_SELECTOR, "#login-password").send_keys(password + Keys.ENTER)
        wait_for(driver, lambda: shown(driver, "#board-view"), "the board after the log-in")
        card = f'.room-card[data-room="{args.room}"]'
        wait_for(driver, lambda: driver.find_element(By.CSS_SELECTOR, card)
                 .get_attribute("data-state") in ("active", "playing"),
                 f"room {args.room}'s card to show it in session")
        driver.save_screenshot(os.path.join(args.out, "roomweb-board.png"))
        report_page_errors(driver, "console")
    finally:
        driver.quit()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    for name in ("guest-address", "console-address", "account", "password-file", "search",
                 "room", "work", "out"):
        parser.add_argument("--" + name, required=True)
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    try:
        guest_page(args)
        board(args)
    except (PageFault, WebDriverException) as failure:
        print(f"roomweb-screenshots: {getattr(failure, 'msg', None) or failure}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
