"""A guest page's first load in a headless Chromium with its processor slowed down four times:
the bytes it transferred (the page, its modules, styles and texts, and the join, from the
Performance API's transfer sizes) and its first contentful paint, each load on a fresh profile
with nothing cached. Prints two table rows for scripts/bench.

    python3 bench/roomweb_first_load.py WEB_URL PAIRING_FILE WORK_DIR [LOADS]

PAIRING_FILE holds the room's channel and the code it shows, separated by white space.
"""

import os
import statistics
import sys
import urllib.parse

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.support.ui import WebDriverWait

MAX_BYTES = 150 * 1000
MAX_PAINT_MS = 1000.0


def chromium(profile):
    """A phone's headless Chromium on a fresh profile that reaches only loopback."""
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in [
            "--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
            "--user-data-dir=" + profile, "--no-first-run", "--no-default-browser-check",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--disable-default-apps", "--disable-extensions",
            "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1"]:
        options.add_argument(argument)
    options.add_experimental_option("mobileEmulation", {
        "deviceMetrics": {"width": 360, "height": 740, "pixelRatio": 2.0}})
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


# Everything the page transferred, and its first contentful paint (None before it painted).
MEASURES = """
const entries = performance.getEntriesByType('navigation')
    .concat(performance.getEntriesByType('resource'));
const paint = performance.getEntriesByName('first-contentful-paint')[0];
return {bytes: entries.reduce((sum, e) => sum + e.transferSize, 0),
        files: entries.map(e => e.name + ' ' + e.transferSize),
        paint: paint ? paint.startTime : null};
"""


def first_load(url, profile):
    driver = chromium(profile)
    try:
        driver.execute_cdp_cmd("Network.enable", {})
        driver.execute_cdp_cmd("Network.setCacheDisabled", {"cacheDisabled": True})
        driver.execute_cdp_cmd("Emulation.setCPUThrottlingRate", {"rate": 4})
        driver.get(url)
        WebDriverWait(driver, 30).until(lambda d: d.execute_script(MEASURES)["paint"])
        # The page's modules and the join have arrived once the page has swapped its address.
        WebDriverWait(driver, 30).until(lambda d: "k=" not in d.current_url)
        return driver.execute_script(MEASURES)
    finally:
        driver.quit()


def row(measure, n, figure, goal, met):
    print("\t".join(["row", measure, str(n), figure, "-", "-", goal, "yes" if met else "no"]))


def main():
    if len(sys.argv) not in (4, 5):
        sys.exit(__doc__)
    web, pairing, work = sys.argv[1:4]
    with open(pairing, encoding="utf-8") as file:
        channel, code = file.read().split()
    loads = int(sys.argv[4]) if len(sys.argv) == 5 else 5
    url = f"{web}/r/{urllib.parse.quote(channel, safe='')}?k={urllib.parse.quote(code, safe='')}"
    results = [first_load(url, os.path.join(work, f"first-load-{i}")) for i in range(loads)]
    largest = max(r["bytes"] for r in results)
    paints = [r["paint"] for r in results]
    for entry in results[0]["files"]:
        print("first load: " + entry.replace(code, "<code>"))
    row("roomweb: a guest page's first load, bytes transferred (the most of the loads)", loads,
        f"{largest / 1000:.1f} KB", f"<= {MAX_BYTES // 1000} KB", largest <= MAX_BYTES)
    row("roomweb: a guest page's first contentful paint, Chromium at 4x processor slowdown "
        f"(the slowest of the loads; median {statistics.median(paints):.0f} ms)", loads,
        f"{max(paints):.0f} ms", f"<= {MAX_PAINT_MS:.0f} ms", max(paints) <= MAX_PAINT_MS)


if __name__ == "__main__":
    main()
