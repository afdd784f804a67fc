#!/usr/bin/python3
"""Measures the web page in headless Chromium against the command.

For each image, in the same run:
  - `d88cut -l IMAGE`, the whole run of the native command, RUNS times;
  - the page, opened afresh from file:// each time, as a person opens it and
    chooses the image after a moment: the core's listing in the worker
    (from the image in the worker's memory to the listing model, and its
    JSON), the copy of the image into the worker's memory before it, and
    the whole time from the choice to the table on the screen;
  - the core's listing again in the same page, once the page has listed
    the image before (its code compiled by then).
Medians are printed, with the ratio of the core's time to the command's.

  page_bench.py --page build-web/d88cut.html --d88cut build/d88cut [--runs N] IMAGE...
"""
import argparse
import os
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

# How long a person takes at least to choose a file after the page opens:
# the page has started its worker and compiled its core by then.
SETTLE_SECONDS = 1.0


def browser(chromium, chromedriver):
    options = webdriver.ChromeOptions()
    options.binary_location = chromium
    for argument in ['--headless=new', '--disable-background-networking', '--disable-component-update',
                     '--disable-sync', '--no-first-run', '--window-size=1000,1000',
                     f'--user-data-dir={tempfile.mkdtemp(prefix="page-bench-")}']:
        options.add_argument(argument)
    if os.geteuid() == 0:
        options.add_argument('--no-sandbox')
    return webdriver.Chrome(service=Service(chromedriver), options=options)


def command_ms(d88cut, image):
    started = time.perf_counter()
    subprocess.run([d88cut, '-l', image], check=True, stdout=subprocess.DEVNULL)
    return (time.perf_counter() - started) * 1000


def choose(driver, image):
    """Chooses `image` and returns the page's times once the table is on
    the screen."""
    name = os.path.basename(image)
    driver.find_element(By.ID, 'image').send_keys(image)
    while True:
        times = driver.execute_script(
            'const d = document.getElementById("result").dataset;'
            'return d.shownMs === undefined || !document.getElementById("summary").textContent.startsWith(arguments[0])'
            '  ? null : {read: +d.readMs, core: +d.coreMs, shown: +d.shownMs};', name + ':')
        if times is not None:
            return times
        time.sleep(0.02)


def measure(driver, args, image):
    native, read, core, shown, again = [], [], [], [], []
    # The same file under a second name, so that choosing it again in the
    # same page is a change of the file input.
    second = os.path.join(os.path.dirname(os.path.abspath(image)), 'again-' + os.path.basename(image))
    if not os.path.exists(second):
        os.link(image, second)
    try:
        for _ in range(args.runs):
            # The command runs while the browser is idle, on a blank page.
            driver.get('about:blank')
            time.sleep(SETTLE_SECONDS)
            native.append(command_ms(args.d88cut, image))
            driver.get(pathlib.Path(args.page).resolve().as_uri())
            time.sleep(SETTLE_SECONDS)
            first = choose(driver, os.path.abspath(image))
            read.append(first['read'])
            core.append(first['core'])
            shown.append(first['shown'])
            again.append(choose(driver, second)['core'])
    finally:
        os.remove(second)
    m = statistics.median
    print(f'{os.path.basename(image)} ({os.path.getsize(image):,} bytes), medians of {args.runs}:')
    print(f'  d88cut -l, the whole run        {m(native):8.2f} ms')
    print(f'  the core in the page, listing   {m(core):8.2f} ms  ({m(core) / m(native):.1f} x d88cut -l)')
    print(f'    the same page, listed before  {m(again):8.2f} ms  ({m(again) / m(native):.1f} x d88cut -l)')
    print(f'  the image into the worker       {m(read):8.2f} ms')
    print(f'  from the choice to the table    {m(shown):8.2f} ms')


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--page', required=True)
    parser.add_argument('--d88cut', required=True)
    parser.add_argument('--runs', type=int, default=11)
    parser.add_argument('--chromium', default='/usr/bin/chromium')
    parser.add_argument('--chromedriver', default='/usr/bin/chromedriver')
    parser.add_argument('images', nargs='+')
    args = parser.parse_args()
    print(f'machine: {os.cpu_count()} cores, load {" ".join(open("/proc/loadavg").read().split()[:3])}')
    driver = browser(args.chromium, args.chromedriver)
    try:
        for image in args.images:
            measure(driver, args, image)
    finally:
        driver.quit()
    return 0


if __name__ == '__main__':
    sys.exit(main())
