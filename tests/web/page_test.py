#!/usr/bin/python3
"""The page in a real browser: headless Chromium, driven by Selenium.

The page is opened from file:// as a user opens a downloaded file, with no
flag that loosens Chromium's rules for files, and given images through its
file input. What it shows and every file it saves are compared with what
the built d88cut lists and cuts from the same image.

  page_test.py --page d88cut.html --d88cut d88cut --make-sample make_sample_image
               --work DIR [--chromium PATH] [--chromedriver PATH]

DIR is emptied first; the screenshot of the page with the sample image
is left there as page.png.
"""
import argparse
import base64
import json
import os
import pathlib
import shutil
import subprocess
import sys
import time
import traceback
import zipfile

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

KINDS = {'Program Disk': 'program', 'Data Disk': 'data', 'unknown': 'unknown'}
MEDIA = {'2D': 0x00, '2DD': 0x10, '2HD': 0x20}
PROTECT = {'no': 0x00, 'yes': 0x10}
# The goal for the page's size: it is opened from disk or served as is.
PAGE_SIZE_GOAL = 300 * 1024
WAIT_SECONDS = 20


def byte_of(text, names):
    # "-" for a disk whose header could not be read.
    return names[text] if text in names else None if text == '-' else int(text, 16)


def command_listing(d88cut, image):
    """`d88cut -l IMAGE`, as the rows the page's table carries."""
    out = subprocess.run([d88cut, '-l', image], check=True, capture_output=True).stdout.decode('cp932')
    disks = []
    for line in out.splitlines()[1:]:
        if line.startswith('        '):
            name, size, state = line.split(None, 2)
            readable = int(state.split()[1]) if state.startswith('incomplete') else (
                int(size) if state == 'complete' else 0)
            disks[-1]['files'].append({'name': name, 'size': int(size), 'state': state.split()[0],
                                       'readable': readable})
        else:
            disks.append({'number': int(line[0:4]), 'kind': KINDS[line[6:18].strip()],
                          'media': byte_of(line[20:25].strip(), MEDIA),
                          'protect': byte_of(line[27:34].strip(), PROTECT),
                          'size': int(line[36:46]), 'name': line[48:], 'files': []})
    return disks


def command_cut(d88cut, image, directory):
    """What `d88cut IMAGE` writes, by name."""
    os.makedirs(directory)
    subprocess.run([d88cut, '-C', directory, image], check=True, capture_output=True)
    return {name: read_bytes(os.path.join(directory, name)) for name in os.listdir(directory)}


def read_bytes(path):
    with open(path, 'rb') as f:
        return f.read()


def write_bytes(path, data):
    with open(path, 'wb') as f:
        f.write(data)


class Browser:
    def __init__(self, args, work):
        self.downloads = os.path.join(work, 'downloads')
        os.makedirs(self.downloads)
        options = webdriver.ChromeOptions()
        options.binary_location = args.chromium
        # Headless, and kept from reaching Google's services, which a closed
        # network refuses; nothing here changes what a page from file:// may do.
        for argument in ['--headless=new', '--disable-background-networking', '--disable-component-update',
                         '--disable-sync', '--no-first-run', '--lang=en-US', '--window-size=1000,1250',
                         f'--user-data-dir={os.path.join(work, "profile")}']:
            options.add_argument(argument)
        if os.geteuid() == 0:
            options.add_argument('--no-sandbox')  # Chromium's sandbox refuses to run as root
        options.add_experimental_option('prefs', {
            'download.default_directory': self.downloads,
            'download.prompt_for_download': False,
            'profile.default_content_setting_values.automatic_downloads': 1,
        })
        options.set_capability('goog:loggingPrefs', {'performance': 'ALL', 'browser': 'ALL'})
        self.driver = webdriver.Chrome(service=Service(args.chromedriver), options=options)
        self.events = []

    def quit(self):
        self.driver.quit()

    def collect_log(self):
        for entry in self.driver.get_log('performance'):
            self.events.append(json.loads(entry['message'])['message'])

    def open(self, url):
        self.url = url
        self.driver.get(url)

    def choose(self, path):
        """Opens the page afresh, gives its file input `path` and waits until
        the page has done with it: every link in place, or a problem that
        names the file. (Chromium lets a page save several files only until
        the user is asked whether it may go on, which a headless browser
        cannot answer; opening the page again starts that count anew.)"""
        self.open(self.url)
        self.driver.find_element(By.ID, 'image').send_keys(path)
        return self.wait_for(os.path.basename(path))

    def wait_for(self, name):
        """Waits until the page has done with the image `name`; returns its
        problem, None when it shows the image."""
        deadline = time.time() + WAIT_SECONDS
        while time.time() < deadline:
            state = self.driver.execute_script(
                'const r = document.getElementById("result"), p = document.getElementById("problem");'
                'return {ready: r.dataset.ready !== undefined, shown: document.getElementById("summary").textContent,'
                '        problem: p.hidden ? null : p.textContent};')
            if state['ready'] and state['shown'].startswith(name + ':'):
                return None
            if state['problem'] is not None and name in state['problem']:
                return state['problem']
            time.sleep(0.05)
        raise AssertionError(f'the page did not finish with {name} in {WAIT_SECONDS} s')

    def table(self):
        """The table's disks and files, from the data its rows carry."""
        return self.driver.execute_script('''
            const disks = [];
            for (const row of document.querySelectorAll('#listing tr.disk, #listing tr.file')) {
              const d = row.dataset;
              if (row.classList.contains('disk')) {
                const byte = (value) => (value === 'null' ? null : +value);
                disks.push({number: +d.number, kind: d.kind, media: byte(d.media), protect: byte(d.protect),
                            size: +d.size, name: d.name, files: []});
              } else {
                const link = row.querySelector('a[download]');
                disks[disks.length - 1].files.push({name: d.name, size: +d.size, state: d.state,
                  readable: +d.readable, download: link ? link.getAttribute('download') : null,
                  type: row.className});
              }
            }
            return disks;''')

    def save(self, selector):
        """Clicks each link `selector` finds and returns the saved files by name."""
        for name in os.listdir(self.downloads):
            os.remove(os.path.join(self.downloads, name))
        links = self.driver.find_elements(By.CSS_SELECTOR, selector)
        expected = [link.get_attribute('download') for link in links]
        for link in links:
            link.click()
        deadline = time.time() + WAIT_SECONDS
        while time.time() < deadline:
            present = os.listdir(self.downloads)
            if sorted(present) == sorted(expected):
                return {name: read_bytes(os.path.join(self.downloads, name)) for name in present}
            time.sleep(0.1)
        raise AssertionError(f'saved {sorted(os.listdir(self.downloads))}, expected {sorted(expected)}')


def without_links(table):
    for disk in table:
        for file in disk['files']:
            del file['download'], file['type']
    return table


class PageTest:
    def __init__(self, args, work):
        self.args = args
        self.work = work
        self.browser = Browser(args, work)
        # A file URL, so that a path with spaces works.
        self.page_url = pathlib.Path(args.page).resolve().as_uri()
        self.sample = os.path.join(work, 'sample.d88')
        subprocess.run([args.make_sample, self.sample], check=True)

    def image(self, name, data):
        path = os.path.join(self.work, name)
        write_bytes(path, data)
        return path

    def expect_listing_of_the_command(self, image):
        table = self.browser.table()
        for disk in table:
            for file in disk['files']:
                # Every file but a missing one has its link, named as the file;
                # incomplete and missing ones stand out.
                assert file['download'] == (None if file['state'] == 'missing' else file['name']), file
                assert file['state'] in file['type'].split(), file
        listing = without_links(table)
        expected = command_listing(self.args.d88cut, image)
        assert listing == expected, f'the page shows\n{listing}\nd88cut -l lists\n{expected}'
        return listing

    def open_the_page(self):
        self.browser.open(self.page_url)

    def check_page_is_small(self):
        size = os.path.getsize(self.args.page)
        assert size <= PAGE_SIZE_GOAL, f'the page takes {size} bytes'

    def check_policy_forbids_connections(self):
        policy = self.browser.driver.execute_script(
            'return document.querySelector("meta[http-equiv=Content-Security-Policy]").content')
        directives = dict(part.strip().split(' ', 1) for part in policy.split(';'))
        assert directives['default-src'] == "'none'", policy
        assert directives['connect-src'] == "'none'", policy

    def check_lists_the_sample_as_the_command_does(self):
        assert self.browser.choose(self.sample) is None
        listing = self.expect_listing_of_the_command(self.sample)
        assert [disk['kind'] for disk in listing] == ['program', 'unknown', 'data']
        self.browser.driver.save_screenshot(os.path.join(self.work, 'page.png'))

    def check_saves_what_the_command_cuts(self):
        assert self.browser.choose(self.sample) is None
        cut = command_cut(self.args.d88cut, self.sample, os.path.join(self.work, 'cut-sample'))
        saved = self.browser.save('#listing a[download]')
        assert saved == cut, f'saved {sorted(saved)}, cut {sorted(cut)}'
        zipped = self.browser.save('#zip')
        assert list(zipped) == ['sample.zip'], list(zipped)
        with zipfile.ZipFile(os.path.join(self.browser.downloads, 'sample.zip')) as archive:
            assert archive.testzip() is None
            inside = {name: archive.read(name) for name in archive.namelist()}
        assert inside == cut, f'the zip holds {sorted(inside)}, cut {sorted(cut)}'

    def check_takes_an_image_dropped_anywhere_on_the_page(self):
        # A drop on the page's heading, far from the file input, as a drag
        # from a file manager ends.
        self.browser.open(self.page_url)
        dropped = base64.b64encode(read_bytes(self.sample)).decode('ascii')
        self.browser.driver.execute_script('''
            const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
            const carried = new DataTransfer();
            carried.items.add(new File([bytes], 'dropped.d88'));
            const target = document.querySelector('h1');
            for (const type of ['dragenter', 'dragover', 'drop']) {
              target.dispatchEvent(new DragEvent(type, {dataTransfer: carried, bubbles: true, cancelable: true}));
            }''', dropped)
        assert self.browser.wait_for('dropped.d88') is None
        assert self.browser.table() and without_links(self.browser.table()) == command_listing(
            self.args.d88cut, self.sample)

    def check_keeps_apart_the_files_of_disks_of_the_same_names(self):
        # The sample twice over: two Program Disks and two Data Disks. The
        # command keeps the last disk's files, which are the same bytes.
        doubled = self.image('doubled.d88', read_bytes(self.sample) * 2)
        cut = command_cut(self.args.d88cut, doubled, os.path.join(self.work, 'cut-doubled'))
        assert self.browser.choose(doubled) is None
        listing = self.expect_listing_of_the_command(doubled)
        assert [disk['kind'] for disk in listing] == ['program', 'unknown', 'data'] * 2
        zipped = self.browser.save('#zip')
        with zipfile.ZipFile(os.path.join(self.browser.downloads, 'doubled.zip')) as archive:
            inside = {name: archive.read(name) for name in archive.namelist()}
        expected = {}
        for disk in listing:
            for file in disk['files']:
                expected[f'disk{disk["number"]}/{file["name"]}'] = cut[file['name']]
        assert inside == expected, f'the zip holds {sorted(inside)}'
        assert list(zipped) == ['doubled.zip']
        notes = self.browser.driver.find_element(By.ID, 'notes').text
        assert 'disk1/' in notes, notes

    def check_shows_damage_as_the_listing_does(self):
        # The sample cut short inside the Program Disk's tracks, and inside
        # the Data Disk's: files incomplete (their rest zeros) and missing.
        whole = read_bytes(self.sample)
        states = set()
        for length in [6000, 10000, 20000, 36000]:
            damaged = self.image(f'damaged-{length}.d88', whole[:length])
            assert self.browser.choose(damaged) is None
            listing = self.expect_listing_of_the_command(damaged)
            states.update(file['state'] for disk in listing for file in disk['files'])
            if length == 10000:
                cut = command_cut(self.args.d88cut, damaged, os.path.join(self.work, 'cut-damaged'))
                assert self.browser.save('#listing a[download]') == cut
        assert states == {'complete', 'incomplete', 'missing'}, states

    def check_says_what_is_wrong_with_what_is_no_image(self):
        cases = [
            ('notes.txt', b'These are not the disks you are looking for.\n' * 40, 'does not look like a D88 image'),
            ('short.d88', b'\x00' * 100, 'does not look like a D88 image'),
            ('empty.d88', b'', 'is empty'),
        ]
        for name, data, message in cases:
            problem = self.browser.choose(self.image(name, data))
            assert problem is not None and name in problem and message in problem, (name, problem)
            assert not self.browser.driver.find_element(By.ID, 'result').is_displayed()

    def check_speaks_the_browsers_language_and_switches(self):
        driver = self.browser.driver
        label = lambda: driver.find_element(By.CSS_SELECTOR, 'label[for=image]').text
        assert driver.execute_script('return document.documentElement.lang') == 'en'
        assert label() == 'Choose an image:'
        switch = driver.find_element(By.ID, 'language')
        switch.click()
        assert driver.execute_script('return document.documentElement.lang') == 'ja'
        assert label() == 'イメージを選ぶ:'
        switch.click()
        assert label() == 'Choose an image:'
        # A browser that prefers Japanese gets Japanese.
        agent = driver.execute_script('return navigator.userAgent')
        driver.execute_cdp_cmd('Network.setUserAgentOverride', {'userAgent': agent, 'acceptLanguage': 'ja-JP,ja,en'})
        driver.refresh()
        assert label() == 'イメージを選ぶ:'
        driver.execute_cdp_cmd('Network.setUserAgentOverride', {'userAgent': agent, 'acceptLanguage': 'en-US'})
        driver.refresh()

    def check_requests_nothing_beyond_the_page(self):
        # Every request of the page's tab since the page was first opened:
        # the page each time, the worker's blob: script. (The tab shows
        # Chromium's own new-tab page before, whose requests are not the
        # page's.)
        self.browser.collect_log()
        sent = [event['params'] for event in self.browser.events if event['method'] == 'Network.requestWillBeSent']
        first = next((i for i, request in enumerate(sent) if request['request']['url'] == self.browser.url), None)
        assert first is not None, 'the log holds no request for the page'
        urls = [request['request']['url'] for request in sent[first:] if request['frameId'] == sent[first]['frameId']]
        outside = [url for url in urls if url.split(':', 1)[0] not in ('file', 'data', 'blob')]
        assert not outside, f'requests beyond the page: {outside}'
        assert any(url.startswith('blob:') for url in urls), urls
        severe = [entry for entry in self.browser.driver.get_log('browser') if entry['level'] == 'SEVERE']
        assert not severe, severe

    def check_policy_holds_in_the_page_and_its_workers(self):
        # The page's own connections and a worker's, as the page starts its
        # worker: each is refused by the policy before it reaches the network.
        probe = '''
            const done = arguments[arguments.length - 1];
            async function attempt() {
              let refused = null;
              self.addEventListener('securitypolicyviolation', (e) => { refused = e.effectiveDirective; });
              try {
                await fetch('https://d88cut.invalid/');
                return 'fetched';
              } catch (error) {
                await new Promise((resolve) => setTimeout(resolve, 100));
                return refused;
              }
            }
            (async () => {
              const page = await attempt();
              const worker = new Worker(URL.createObjectURL(new Blob(
                [`(${attempt})().then((refused) => postMessage(refused))`], {type: 'text/javascript'})));
              worker.onmessage = (e) => done({page, worker: e.data});
              worker.onerror = (e) => done({page, worker: `no worker: ${e.message}`});
            })();
        '''
        refused = self.browser.driver.execute_async_script(probe)
        assert refused == {'page': 'connect-src', 'worker': 'connect-src'}, refused

    def run(self):
        checks = [
            self.check_page_is_small,
            self.open_the_page,
            self.check_policy_forbids_connections,
            self.check_lists_the_sample_as_the_command_does,
            self.check_saves_what_the_command_cuts,
            self.check_takes_an_image_dropped_anywhere_on_the_page,
            self.check_keeps_apart_the_files_of_disks_of_the_same_names,
            self.check_shows_damage_as_the_listing_does,
            self.check_says_what_is_wrong_with_what_is_no_image,
            self.check_speaks_the_browsers_language_and_switches,
            self.check_requests_nothing_beyond_the_page,
            self.check_policy_holds_in_the_page_and_its_workers,
        ]
        failed = 0
        for check in checks:
            name = check.__name__
            try:
                check()
                print(f'ok      {name}')
            except Exception:
                failed += 1
                print(f'FAILED  {name}')
                traceback.print_exc(file=sys.stdout)
        return failed


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--page', required=True)
    parser.add_argument('--d88cut', required=True)
    parser.add_argument('--make-sample', required=True)
    parser.add_argument('--work', required=True)
    parser.add_argument('--chromium', default='/usr/bin/chromium')
    parser.add_argument('--chromedriver', default='/usr/bin/chromedriver')
    args = parser.parse_args()
    args.page = os.path.abspath(args.page)
    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    test = PageTest(args, work)
    try:
        failed = test.run()
    finally:
        test.browser.quit()
    print(f'{failed} of the checks failed' if failed else 'all checks passed')
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
