#!/usr/bin/python3
"""velt-web in a real browser: headless Chromium, driven by chromium-driver.

Logs in through the form, waits for the stations table to show the named
station with its ТНС value, opens the station's page and checks that its
chart's canvas is drawn: not blank, with the ТНС and WBGT colours in it.
Takes a screenshot of each page into the folder given. Exits 1 with the
reason on any failure; every wait has a bound.
"""
import argparse
import os
import sys
import tempfile
import time
import urllib.parse

from selenium import webdriver
from selenium.common.exceptions import TimeoutException, WebDriverException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

WAIT_S = 30

# Counts the canvas's pixels near the chart's line colours and all that
# are not transparent, in the page itself.
CANVAS_COLOURS = """
const canvas = document.getElementById('chart');
if (!canvas || !canvas.width || !canvas.height) return null;
const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
const near = (i, r, g, b) => Math.abs(data[i] - r) < 40 && Math.abs(data[i + 1] - g) < 40 && Math.abs(data[i + 2] - b) < 40;
let drawn = 0, thc = 0, wbgt = 0;
for (let i = 0; i < data.length; i += 4) {
  if (data[i + 3] === 0) continue;
  ++drawn;
  if (near(i, 0xc0, 0x39, 0x2b)) ++thc;
  if (near(i, 0x1f, 0x6f, 0xb2)) ++wbgt;
}
return {drawn: drawn, thc: thc, wbgt: wbgt, total: data.length / 4};
"""


def fail(text):
    print("browser check failed: " + text, file=sys.stderr)
    sys.exit(1)


def wait_for(driver, what, condition):
    try:
        return WebDriverWait(driver, WAIT_S, poll_frequency=0.2).until(lambda d: condition(d))
    except TimeoutException:
        fail("waited %d s for %s; the page has: %s" % (WAIT_S, what, driver.find_element(By.TAG_NAME, "body").text[:600]))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--url", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--station", required=True)
    parser.add_argument("--thc", required=True, help="the station's ТНС as the table shows it")
    parser.add_argument("--screenshots", required=True)
    parser.add_argument("--survey", help="a survey the overview lists, its page checked too")
    parser.add_argument("--chromedriver", default="/usr/bin/chromedriver")
    args = parser.parse_args()
    os.makedirs(args.screenshots, exist_ok=True)

    profile = tempfile.mkdtemp(prefix="velt-web-chromium-")
    options = webdriver.ChromeOptions()
    for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--disable-dev-shm-usage", "--window-size=1280,800", "--lang=ru-RU",
                 "--user-data-dir=" + profile):
        options.add_argument(flag)
    try:
        driver = webdriver.Chrome(service=Service(args.chromedriver), options=options)
    except WebDriverException as error:
        fail("Chromium did not start: %s" % error.msg)
    driver.set_page_load_timeout(WAIT_S)
    driver.set_script_timeout(WAIT_S)
    try:
        driver.get(args.url + "/")
        wait_for(driver, "the login form", lambda d: d.find_elements(By.NAME, "password"))
        driver.save_screenshot(os.path.join(args.screenshots, "login.png"))
        driver.find_element(By.NAME, "user").send_keys(args.user)
        driver.find_element(By.NAME, "password").send_keys(args.password)
        started = time.monotonic()
        driver.find_element(By.CSS_SELECTOR, "form.login button").click()

        def station_row(d):
            for row in d.find_elements(By.CSS_SELECTOR, "#stations tbody tr"):
                cells = [c.text for c in row.find_elements(By.TAG_NAME, "td")]
                if cells and cells[0] == args.station:
                    return cells
            return None
        cells = wait_for(driver, "the stations table with " + args.station, station_row)
        loaded = driver.execute_script(
            "const t = performance.getEntriesByType('navigation')[0]; return t ? t.loadEventEnd : null;")
        print("overview: table shown %.0f ms after the login was sent; page load %s ms"
              % ((time.monotonic() - started) * 1000, "%.0f" % loaded if loaded else "?"))
        if cells[3] != args.thc:
            fail("the ТНС of %s shows %r, not %r (row %r)" % (args.station, cells[3], args.thc, cells))
        cookie = driver.get_cookie("velt_session")
        if not cookie or not cookie.get("httpOnly") or cookie.get("sameSite") != "Strict":
            fail("the session cookie is not HttpOnly and SameSite=Strict: %r" % cookie)
        if driver.execute_script("return document.cookie").find("velt_session") >= 0:
            fail("the page's script can read the session cookie")
        driver.save_screenshot(os.path.join(args.screenshots, "overview.png"))
        # The table refreshes by itself: the note says when.
        wait_for(driver, "the table's refresh", lambda d: "Обновлено" in d.find_element(By.ID, "refreshed").text)

        driver.get(args.url + "/station/" + urllib.parse.quote(args.station, safe=""))
        wait_for(driver, "the chart's note", lambda d: d.find_element(By.ID, "chart-note").text.startswith("Записей"))
        colours = wait_for(driver, "the chart drawn with both lines",
                           lambda d: (lambda c: c if c and c["thc"] > 50 and c["wbgt"] > 50 else None)(
                               d.execute_script(CANVAS_COLOURS)))
        print("chart: %(drawn)d of %(total)d pixels drawn, ТНС colour %(thc)d, WBGT colour %(wbgt)d" % colours)
        driver.save_screenshot(os.path.join(args.screenshots, "station.png"))

        driver.find_element(By.CSS_SELECTOR, "#runs tbody tr a").click()
        wait_for(driver, "the run's table", lambda d: d.find_elements(By.CSS_SELECTOR, "#rows tbody tr"))
        driver.save_screenshot(os.path.join(args.screenshots, "run.png"))

        if args.survey:
            driver.get(args.url + "/")
            link = wait_for(driver, "the survey " + args.survey + " in the overview",
                            lambda d: [a for a in d.find_elements(By.CSS_SELECTOR, "#surveys a") if a.text == args.survey])
            link[0].click()
            rows = wait_for(driver, "the survey's workplaces",
                            lambda d: d.find_elements(By.CSS_SELECTOR, "#workplaces tbody tr"))
            print("survey: %d workplaces, classes %s" % (
                len(rows), ", ".join(r.find_element(By.CSS_SELECTOR, "td.class").text for r in rows)))
            driver.save_screenshot(os.path.join(args.screenshots, "survey.png"))
            # On a phone the page itself never scrolls sideways: a wide table
            # scrolls in its own box.
            driver.set_window_size(390, 844)
            overflow = driver.execute_script(
                "return document.documentElement.scrollWidth - document.documentElement.clientWidth;")
            driver.save_screenshot(os.path.join(args.screenshots, "survey-phone.png"))
            if overflow > 0:
                fail("the survey page is %d px wider than a phone's screen" % overflow)
            driver.set_window_size(1280, 800)

        driver.find_element(By.CSS_SELECTOR, "header form button").click()
        wait_for(driver, "the login form after Выйти", lambda d: d.find_elements(By.NAME, "password"))
        driver.get(args.url + "/")
        wait_for(driver, "the login form for a closed session", lambda d: d.find_elements(By.NAME, "password"))
    finally:
        driver.quit()
    print("browser check passed")


if __name__ == "__main__":
    main()
