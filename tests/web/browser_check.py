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

# At a phone's width: how far the page itself is wider than the screen, and
# which cells of its tables cannot be brought into sight by scrolling their
# own box (the header and the first three rows of each), or are covered
# there. Then, each box scrolled to its right end, whether its first column
# (and the stations' state) is still in sight.
PHONE_CHECK = """
const root = document.documentElement;
const result = {overflow: root.scrollWidth - root.clientWidth, unseen: [], lost: [], tall: [], boxes: 0};
// A cell's text is in sight when every line of it lies within its box and
// the screen, and nothing covers the middle of its first line.
const textInSight = (cell, box) => {
  const range = document.createRange();
  range.selectNodeContents(cell);
  const lines = Array.from(range.getClientRects()).filter(r => r.width > 0);
  if (lines.length === 0) return cell.textContent.trim() === '';
  const b = box.getBoundingClientRect();
  for (const r of lines)
    if (r.left < b.left - 1 || r.right > b.right + 1 || r.left < -1 || r.right > window.innerWidth + 1) return false;
  const hit = document.elementFromPoint((lines[0].left + lines[0].right) / 2, (lines[0].top + lines[0].bottom) / 2);
  return hit !== null && (hit === cell || cell.contains(hit));
};
const describe = (cell, box) => {
  const r = cell.getBoundingClientRect(), b = box.getBoundingClientRect();
  return cell.textContent + ' [' + Math.round(r.left) + '..' + Math.round(r.right) + ' in ' + Math.round(b.left) + '..' + Math.round(b.right) + ']';
};
for (const box of document.querySelectorAll('div.wide')) {
  ++result.boxes;
  const rows = Array.from(box.querySelectorAll('tr')).slice(0, 4);
  for (const row of rows) {
    const cells = Array.from(row.children).filter(c => c.getClientRects().length > 0);
    if (cells.length === 0) continue;
    // Scrolled as a user would: each cell just right of the first column,
    // which stays in sight.
    box.scrollLeft = 0;
    const keptRight = cells[0].offsetLeft + cells[0].offsetWidth;
    for (const cell of cells) {
      cell.scrollIntoView({block: 'center', inline: 'nearest'});
      box.scrollLeft = cell === cells[0] ? 0 : cell.offsetLeft - keptRight;
      if (!textInSight(cell, box)) result.unseen.push(describe(cell, box));
    }
    box.scrollLeft = box.scrollWidth;
    if (!textInSight(cells[0], box)) result.lost.push(describe(cells[0], box));
    const range = document.createRange();
    range.selectNodeContents(cells[0]);
    const lineTops = new Set(Array.from(range.getClientRects()).map(r => Math.round(r.top)));
    if (lineTops.size > 5) result.tall.push(cells[0].textContent + ' in ' + lineTops.size + ' lines');
  }
}
return result;
"""


def fail(text):
    print("browser check failed: " + text, file=sys.stderr)
    sys.exit(1)


def wait_for(driver, what, condition):
    try:
        return WebDriverWait(driver, WAIT_S, poll_frequency=0.2).until(lambda d: condition(d))
    except TimeoutException:
        fail("waited %d s for %s; the page has: %s" % (WAIT_S, what, driver.find_element(By.TAG_NAME, "body").text[:600]))


def check_phone(driver, name, screenshots):
    """The page at 390 x 844: never wider than the screen, every table cell's
    text reachable in its own scroll box, the first column kept in sight."""
    driver.set_window_size(390, 844)
    try:
        # The page's own resize handling runs first, as on a phone turned.
        wait_for(driver, "the page laid out at phone width", lambda d: d.execute_async_script(
            "const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame("
            "() => done(document.documentElement.clientWidth <= 390)));"))
        found = driver.execute_script(PHONE_CHECK)
        driver.execute_script("window.scrollTo(0, 0); for (const b of document.querySelectorAll('div.wide')) b.scrollLeft = 0;")
        driver.save_screenshot(os.path.join(screenshots, name + "-phone.png"))
    finally:
        driver.set_window_size(1280, 800)
    if found["overflow"] > 0:
        fail("the %s page is %d px wider than a phone's screen" % (name, found["overflow"]))
    if found["boxes"] == 0:
        fail("the %s page has no table in a scroll box" % name)
    if found["unseen"]:
        fail("on the %s page at phone width these cells cannot be scrolled into sight: %r" % (name, found["unseen"][:6]))
    if found["tall"]:
        fail("on the %s page at phone width the first column is squeezed: %r" % (name, found["tall"][:6]))
    if found["lost"]:
        fail("on the %s page at phone width these cells leave sight when the table scrolls: %r" % (name, found["lost"][:6]))
    print("%s at phone width: %d tables, every cell reachable" % (name, found["boxes"]))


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
        check_phone(driver, "overview", args.screenshots)
        # The table refreshes by itself: the note says when.
        wait_for(driver, "the table's refresh", lambda d: "Обновлено" in d.find_element(By.ID, "refreshed").text)

        driver.get(args.url + "/station/" + urllib.parse.quote(args.station, safe=""))
        wait_for(driver, "the chart's note", lambda d: d.find_element(By.ID, "chart-note").text.startswith("Записей"))
        colours = wait_for(driver, "the chart drawn with both lines",
                           lambda d: (lambda c: c if c and c["thc"] > 50 and c["wbgt"] > 50 else None)(
                               d.execute_script(CANVAS_COLOURS)))
        print("chart: %(drawn)d of %(total)d pixels drawn, ТНС colour %(thc)d, WBGT colour %(wbgt)d" % colours)
        driver.save_screenshot(os.path.join(args.screenshots, "station.png"))
        check_phone(driver, "station", args.screenshots)

        driver.find_element(By.CSS_SELECTOR, "#runs tbody tr a").click()
        wait_for(driver, "the run's table", lambda d: d.find_elements(By.CSS_SELECTOR, "#rows tbody tr"))
        driver.save_screenshot(os.path.join(args.screenshots, "run.png"))
        check_phone(driver, "run", args.screenshots)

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
            check_phone(driver, "survey", args.screenshots)

        driver.find_element(By.CSS_SELECTOR, "header form button").click()
        wait_for(driver, "the login form after Выйти", lambda d: d.find_elements(By.NAME, "password"))
        driver.get(args.url + "/")
        wait_for(driver, "the login form for a closed session", lambda d: d.find_elements(By.NAME, "password"))
    finally:
        driver.quit()
    print("browser check passed")


if __name__ == "__main__":
    main()
