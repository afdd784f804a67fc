#!/usr/bin/python3
"""Measures the web page in headless Chromium against the command.

For each image, in the same run:
  - `d88cut --json IMAGE`, the whole run of the native command, RUNS times;
  - the page, opened afresh from file:// each time, as a person opens it and
    chooses the image after a moment: the core's listing in the worker
    (from the first byte asked for to the listing model and its JSON, the
    reads of the image included), how many reads of the browser it took,
    and the whole time from the choice to the table on the screen;
  - the same once more in the same page, once the page has listed an image
    before (its code compiled by then).
Medians are printed, with the ratio of the page's time to the table to the
command's, and the goals: the sample's table in 100 ms or less, a crafted
64 MiB image's in no more than 5 times the command's time.

With --memory, each image is chosen once in a fresh page instead, and the
browser's resident memory (VmRSS of all its processes, from /proc) is read
before the choice, every 50 ms until every file is cut (the most of it is
what the image cost), and after an empty file replaced the image. The
goal: a 1 GiB image grows the browser by less than 256 MiB.

  page_bench.py --page build-web/d88cut.html --d88cut build/d88cut [--runs N] IMAGE...
  page_bench.py --page build-web/d88cut.html --memory IMAGE...
"""
import argparse
import os
import pathlib
import statistics
import subprocess
import sys
import tempfile
import threading
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

# How long a person takes at least to choose a file after the page opens:
# the page has started its worker and compiled its core by then.
SETTLE_SECONDS = 1.0
SHOWN_GOAL_MS = 100
RATIO_GOAL = 5
MEMORY_GOAL_MIB = 256


def browser(chromium, chromedriver):
    options = webdriver.ChromeOptions()
    options.binary_location = chromium
    for argument in ['--headless=new', '--disable-background-networking', '--disable-component-update',
                     '--disable-sync', '--no-first-run', '--window-size=1000,1000',
                     f'--user-data-dir={tempfile.mkdtemp(prefix="page-bench-")}']:
        options.add_argument(argument)
    if os.geteuid() == 0:
        options.add_argument('--no-sandbox')
    service = Service(chromedriver)
    return webdriver.Chrome(service=service, options=options), service


def resident_mib(root):
    """VmRSS of `root` and every process under it, in MiB."""
    children = {}
    for entry in os.listdir('/proc'):
        if entry.isdigit():
            try:
                with open(f'/proc/{entry}/stat') as f:
                    parent = int(f.read().rsplit(')', 1)[1].split()[1])
            except OSError:
                continue
            children.setdefault(parent, []).append(int(entry))
    total, todo = 0, [root]
    while todo:
        pid = todo.pop()
        todo.extend(children.get(pid, []))
        try:
            with open(f'/proc/{pid}/status') as f:
                total += next((int(line.split()[1]) for line in f if line.startswith('VmRSS:')), 0)
        except OSError:
            pass
    return total / 1024


def command_ms(d88cut, image):
    started = time.perf_counter()
    subprocess.run([d88cut, '--json', image], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return (time.perf_counter() - started) * 1000


def choose(driver, image, ready=False):
    """Chooses `image` and returns the page's times once its table is on the
    screen (and, with `ready`, once every file is cut)."""
    driver.find_element(By.ID, 'image').send_keys(image)
    while True:
        times = driver.execute_script('''
            const section = document.querySelector('#images section.image');
            const d = section === null ? {} : section.dataset;
            if (d.shownMs === undefined || (arguments[0] && document.getElementById('result').dataset.ready === undefined)) {
              return null;
            }
            return {core: +d.coreMs, reads: +d.reads, shown: +d.shownMs};''', ready)
        if times is not None:
            return times
        time.sleep(0.01)


def measure(driver, args, image):
    native, core, reads, shown, again = [], [], [], [], []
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
            first = choose(driver, os.path.abspath(image), ready=True)
            core.append(first['core'])
            reads.append(first['reads'])
            shown.append(first['shown'])
            time.sleep(SETTLE_SECONDS)
            again.append(choose(driver, second)['shown'])
    finally:
        os.remove(second)
    m = statistics.median
    print(f'{os.path.basename(image)} ({os.path.getsize(image):,} bytes), medians of {args.runs}:')
    print(f'  d88cut --json, the whole run     {m(native):8.2f} ms')
    print(f'  the core in the page, listing    {m(core):8.2f} ms  ({m(reads):.0f} reads of the browser)')
    print(f'  from the choice to the table     {m(shown):8.2f} ms  ({m(shown) / m(native):.1f} x d88cut --json)')
    print(f'    the same page, listed before   {m(again):8.2f} ms  ({m(again) / m(native):.1f} x d88cut --json)')
    print(f'  goals: the sample <= {SHOWN_GOAL_MS} ms; a crafted image <= {RATIO_GOAL} x d88cut --json')


def measure_memory(args, image):
    driver, service = browser(args.chromium, args.chromedriver)
    empty = os.path.join(tempfile.mkdtemp(prefix='page-bench-'), 'empty.d88')
    open(empty, 'wb').close()
    try:
        driver.get(pathlib.Path(args.page).resolve().as_uri())
        time.sleep(SETTLE_SECONDS)
        root = service.process.pid
        before = resident_mib(root)
        most = [before]
        done = threading.Event()

        def watch():
            while not done.wait(0.05):
                most[0] = max(most[0], resident_mib(root))
        watcher = threading.Thread(target=watch)
        watcher.start()
        started = time.perf_counter()
        try:
            times = choose(driver, os.path.abspath(image), ready=True)
        finally:
            done.set()
            watcher.join()
        took = time.perf_counter() - started
        driver.find_element(By.ID, 'image').send_keys(empty)
        time.sleep(SETTLE_SECONDS)
        replaced = resident_mib(root)
    finally:
        driver.quit()
    print(f'{os.path.basename(image)} ({os.path.getsize(image):,} bytes): the browser holds {before:.0f} MiB before, '
          f'at most {most[0]:.0f} MiB while it is listed and cut (+{most[0] - before:.0f} MiB, goal < '
          f'{MEMORY_GOAL_MIB} MiB), {replaced:.0f} MiB after an empty file; table in {times["shown"]:.0f} ms, '
          f'{times["reads"]:.0f} reads, all in {took:.1f} s')


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--page', required=True)
    parser.add_argument('--d88cut')
    parser.add_argument('--runs', type=int, default=11)
    parser.add_argument('--memory', action='store_true')
    parser.add_argument('--chromium', default='/usr/bin/chromium')
    parser.add_argument('--chromedriver', default='/usr/bin/chromedriver')
    parser.add_argument('images', nargs='+')
    args = parser.parse_args()
    if not args.memory and args.d88cut is None:
        parser.error('the times need --d88cut')
    print(f'machine: {os.cpu_count()} cores, load {" ".join(open("/proc/loadavg").read().split()[:3])}')
    if args.memory:
        for image in args.images:
            measure_memory(args, image)
        return 0
    driver, _ = browser(args.chromium, args.chromedriver)
    try:
        for image in args.images:
            measure(driver, args, image)
    finally:
        driver.quit()
    return 0


if __name__ == '__main__':
    sys.exit(main())
