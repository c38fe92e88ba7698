#!/usr/bin/python3
"""The overview page of velt-web loaded in headless Chromium, logged in:
navigation timing of five loads (the page complete, its table drawn)."""
import statistics
import sys
import tempfile

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

base, user, password = sys.argv[1:4]
options = webdriver.ChromeOptions()
for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             "--disable-dev-shm-usage", "--window-size=1280,800", "--user-data-dir=" + tempfile.mkdtemp()):
    options.add_argument(flag)
driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
try:
    driver.get(base + "/login")
    driver.find_element(By.NAME, "user").send_keys(user)
    driver.find_element(By.NAME, "password").send_keys(password)
    driver.find_element(By.CSS_SELECTOR, "form.login button").click()
    WebDriverWait(driver, 30).until(lambda d: d.find_elements(By.CSS_SELECTOR, "#stations tbody tr"))
    complete = []
    for _ in range(5):
        driver.get(base + "/")
        WebDriverWait(driver, 30).until(lambda d: d.find_elements(By.CSS_SELECTOR, "#stations tbody tr"))
        complete.append(driver.execute_script(
            "const t = performance.getEntriesByType('navigation')[0]; return t.loadEventEnd - t.startTime;"))
    rows = len(driver.find_elements(By.CSS_SELECTOR, "#stations tbody tr"))
    print("overview page in Chromium (%d stations): complete in median %.0f ms, worst %.0f ms (goal ≤ 1000 ms)"
          % (rows, statistics.median(complete), max(complete)))
finally:
    driver.quit()
