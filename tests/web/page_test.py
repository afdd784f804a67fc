#!/usr/bin/python3
"""The page in a real browser: headless Chromium, driven by Selenium.

The page is opened from file:// as a user opens a downloaded file, with no
flag that loosens Chromium's rules for files, and given images and zips
through its file input. What it shows and every file it saves are compared
with what the built d88cut lists and cuts from the same image.

  page_test.py --page d88cut.html --d88cut d88cut --make-sample make_sample_image
               --axe axe.min.js --work DIR [--chromium PATH] [--chromedriver PATH]
               [--only CHECK]...

DIR is emptied first; the screenshot of the page with the sample image
is left there as page.png.
"""
import argparse
import base64
import io
import json
import os
import pathlib
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import traceback
import zipfile
import zlib

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

KINDS = {'Program Disk': 'program', 'Data Disk': 'data', 'unknown': 'unknown'}
MEDIA = {'2D': 0x00, '2DD': 0x10, '2HD': 0x20}
PROTECT = {'no': 0x00, 'yes': 0x10}
# The goal for the page's size: it is opened from disk or served as is.
PAGE_SIZE_GOAL = 300 * 1024
# The goal for what a 1 GiB image may add to the browser's memory.
MEMORY_GOAL_MIB = 256
WAIT_SECONDS = 20
MIB = 1024 * 1024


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
    """What `d88cut IMAGE` writes into the empty `directory`, by name."""
    subprocess.run([d88cut, '-C', directory, image], check=True, capture_output=True)
    return {name: read_bytes(os.path.join(directory, name)) for name in os.listdir(directory)}


def read_bytes(path):
    with open(path, 'rb') as f:
        return f.read()


def write_bytes(path, data):
    with open(path, 'wb') as f:
        f.write(data)


def zip_of(members):
    """A zip of (name, bytes, stored?) members, made as zip tools make them."""
    out = io.BytesIO()
    with zipfile.ZipFile(out, 'w') as archive:
        for name, data, stored in members:
            archive.writestr(zipfile.ZipInfo(name, (2024, 5, 17, 12, 0, 0)), data,
                             zipfile.ZIP_STORED if stored else zipfile.ZIP_DEFLATED)
    return out.getvalue()


def raw_zip(members):
    """A zip written field by field, so that a member may claim what it
    likes: each member a dict of name (bytes), packed (the data as stored),
    method, size and crc (the claims; by default the truth, for a member of
    `data`), and `at`: the index of an earlier member whose local header and
    data it shares instead of its own."""
    local, central, offsets = io.BytesIO(), io.BytesIO(), []
    for member in members:
        if 'at' in member:
            offsets.append(offsets[member['at']])
        else:
            offsets.append(local.tell())
            local.write(struct.pack('<IHHHHHIIIHH', 0x04034b50, 20, 0, member['method'], 0, 0x21,
                                    member['crc'], len(member['packed']), member['size'], len(member['name']), 0))
            local.write(member['name'] + member['packed'])
        central.write(struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 20, 20, 0, member['method'], 0, 0x21,
                                  member['crc'], len(member['packed']), member['size'], len(member['name']),
                                  0, 0, 0, 0, 0, offsets[-1]))
        central.write(member['name'])
    directory = central.getvalue()
    end = struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, len(members), len(members), len(directory),
                      local.tell(), 0)
    return local.getvalue() + directory + end


def deflated(name, data, **claims):
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    packed = packer.compress(data) + packer.flush()
    return {'name': name, 'packed': packed, 'method': 8, 'size': len(data), 'crc': zlib.crc32(data), **claims}


def zeros_deflated(name, mib, **claims):
    """A member of `mib` MiB of zeros, packed without holding them."""
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    chunk, crc, parts = bytes(MIB), 0, []
    for _ in range(mib):
        parts.append(packer.compress(chunk))
        crc = zlib.crc32(chunk, crc)
    parts.append(packer.flush())
    return {'name': name, 'packed': b''.join(parts), 'method': 8, 'size': mib * MIB, 'crc': crc, **claims}


def resident_mib(root):
    """VmRSS of process `root` and every process under it, in MiB."""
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


# What the page shows, from the data its parts carry: each image's section
# (its heading, problem, notes and table) and each zip's, in page order.
PARTS_SCRIPT = '''
    const imageOf = (section) => {
      const disks = [];
      for (const row of section.querySelectorAll('tr.disk, tr.file')) {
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
      const problem = section.querySelector('p.problem');
      return {kind: 'image', heading: section.querySelector('h2, h3').textContent,
              problem: problem.hidden ? null : problem.textContent,
              notes: Array.from(section.querySelectorAll('.notes li'), (li) => li.textContent),
              table: section.querySelector('table') ? disks : null};
    };
    return Array.from(document.querySelectorAll('#images > section'), (section) =>
      section.classList.contains('zip')
        ? {kind: 'zip', heading: section.querySelector('h2').textContent,
           notes: Array.from(section.querySelectorAll(':scope > .notes li'), (li) => li.textContent),
           images: Array.from(section.querySelectorAll('section.image'), imageOf)}
        : imageOf(section));
'''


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
        self.service = Service(args.chromedriver)
        self.driver = webdriver.Chrome(service=self.service, options=options)
        self.events = []

    def quit(self):
        self.driver.quit()

    def collect_log(self):
        for entry in self.driver.get_log('performance'):
            self.events.append(json.loads(entry['message'])['message'])

    def open(self, url):
        self.url = url
        self.driver.get(url)

    def script(self, script, *arguments):
        return self.driver.execute_script(script, *arguments)

    def choose(self, *paths, before=None):
        """Opens the page afresh, gives its file input `paths` and waits until
        the page has done with them: every link in place. `before`, a script,
        runs in the page first. (Chromium lets a page save several files only
        until the user is asked whether it may go on, which a headless
        browser cannot answer; opening the page again starts that count anew.)"""
        self.open(self.url)
        if before is not None:
            self.script(before)
        self.driver.find_element(By.ID, 'image').send_keys('\n'.join(paths))
        return self.wait_until_done()

    def drop(self, files):
        """Drops `files`, (name, bytes) pairs, on the page's heading, far from
        the file input, as a drag from a file manager ends."""
        self.script('''
            const carried = new DataTransfer();
            for (const [name, data] of arguments[0]) {
              carried.items.add(new File([Uint8Array.from(atob(data), (c) => c.charCodeAt(0))], name));
            }
            const target = document.querySelector('h1');
            for (const type of ['dragenter', 'dragover', 'drop']) {
              target.dispatchEvent(new DragEvent(type, {dataTransfer: carried, bubbles: true, cancelable: true}));
            }''', [[name, base64.b64encode(data).decode('ascii')] for name, data in files])

    def wait_until_done(self):
        """Waits until the page has done with what was chosen; returns its
        parts."""
        deadline = time.time() + WAIT_SECONDS
        while time.time() < deadline:
            if self.script('return document.getElementById("result").dataset.ready !== undefined'):
                return self.parts()
            problem = self.script('const p = document.getElementById("problem"); return p.hidden ? null : p.textContent')
            assert problem is None, problem
            time.sleep(0.05)
        raise AssertionError(f'the page did not finish in {WAIT_SECONDS} s')

    def parts(self):
        return self.script(PARTS_SCRIPT)

    def status(self):
        return self.driver.find_element(By.ID, 'status').text

    def clear_downloads(self):
        for name in os.listdir(self.downloads):
            os.remove(os.path.join(self.downloads, name))

    def saved(self, expected):
        deadline = time.time() + WAIT_SECONDS
        while time.time() < deadline:
            present = os.listdir(self.downloads)
            if sorted(present) == sorted(expected):
                return {name: read_bytes(os.path.join(self.downloads, name)) for name in present}
            time.sleep(0.1)
        raise AssertionError(f'saved {sorted(os.listdir(self.downloads))}, expected {sorted(expected)}')

    def save(self, selector):
        """Clicks each link `selector` finds and returns the saved files by name."""
        self.clear_downloads()
        links = self.driver.find_elements(By.CSS_SELECTOR, selector)
        expected = [link.get_attribute('download') for link in links]
        for link in links:
            link.click()
        return self.saved(expected)

    def save_all(self):
        """Saves the zip of everything; returns its name and its members."""
        name, = self.save('#zip')
        with zipfile.ZipFile(os.path.join(self.downloads, name)) as archive:
            assert archive.testzip() is None
            return name, {member: archive.read(member) for member in archive.namelist()}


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
        self.sample_bytes = read_bytes(self.sample)

    def image(self, name, data):
        path = os.path.join(self.work, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        write_bytes(path, data)
        return path

    def cut(self, image):
        os.makedirs(os.path.join(self.work, 'cut'), exist_ok=True)
        return command_cut(self.args.d88cut, image, tempfile.mkdtemp(dir=os.path.join(self.work, 'cut')))

    def expect_listing_of_the_command(self, part, image):
        """The image `part` shows lists `image` as the command does."""
        assert part['problem'] is None, part
        table = part['table']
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
        policy = self.browser.script(
            'return document.querySelector("meta[http-equiv=Content-Security-Policy]").content')
        directives = dict(part.strip().split(' ', 1) for part in policy.split(';'))
        assert directives['default-src'] == "'none'", policy
        assert directives['connect-src'] == "'none'", policy

    def check_lists_the_sample_as_the_command_does(self):
        part, = self.browser.choose(self.sample)
        assert part['heading'] == 'sample.d88: 41,232 bytes, 3 disks', part['heading']
        listing = self.expect_listing_of_the_command(part, self.sample)
        assert [disk['kind'] for disk in listing] == ['program', 'unknown', 'data']
        assert self.browser.status() == 'sample.d88: 41,232 bytes, 3 disks; 9 files to save.'
        self.browser.driver.save_screenshot(os.path.join(self.work, 'page.png'))

    def check_saves_what_the_command_cuts(self):
        # One image: its files at the zip's root, as a cut writes them.
        self.browser.choose(self.sample)
        cut = self.cut(self.sample)
        saved = self.browser.save('#images a[download]')
        assert saved == cut, f'saved {sorted(saved)}, cut {sorted(cut)}'
        name, inside = self.browser.save_all()
        assert name == 'sample.zip', name
        assert inside == cut, f'the zip holds {sorted(inside)}, cut {sorted(cut)}'

    def check_takes_images_dropped_anywhere_on_the_page(self):
        self.browser.open(self.page_url)
        self.browser.drop([('dropped.d88', self.sample_bytes), ('second.d88', self.sample_bytes[:10000])])
        first, second = self.browser.wait_until_done()
        assert first['heading'].startswith('dropped.d88:') and second['heading'].startswith('second.d88:')
        assert without_links(first['table']) == command_listing(self.args.d88cut, self.sample)
        assert without_links(second['table']) == command_listing(
            self.args.d88cut, self.image('second.d88', self.sample_bytes[:10000]))

    def check_lists_several_images_each_in_its_section(self):
        # In the order given, a file that is no image among them; the zip of
        # everything has a folder for each image, named after it, and the
        # second of two images of one name is not lost.
        damaged = self.image('damaged.d88', self.sample_bytes[:20000])
        other = self.image('other/sample.d88', self.sample_bytes[:10000])
        notes = self.image('notes.txt', b'Not a disk image.\n' * 40)
        parts = self.browser.choose(self.sample, damaged, notes, other)
        assert [part['heading'].split(':')[0] for part in parts] == ['sample.d88', 'damaged.d88', 'notes.txt',
                                                                     'sample.d88']
        for part, image in zip([parts[0], parts[1], parts[3]], [self.sample, damaged, other]):
            self.expect_listing_of_the_command(part, image)
        assert 'does not look like a D88 image' in parts[2]['problem'] and parts[2]['table'] is None
        files = sum(file['state'] != 'missing' for part in parts if part['table'] for disk in part['table']
                    for file in disk['files'])
        assert self.browser.status() == (f'Done: 3 images, {files} files to save. '
                                         'One file is not listed: its section says why.'), self.browser.status()
        name, inside = self.browser.save_all()
        expected = {}
        for folder, image in [('sample.d88', self.sample), ('damaged.d88', damaged), ('sample.d88 (2)', other)]:
            expected.update({f'{folder}/{file}': data for file, data in self.cut(image).items()})
        assert name == 'd88cut.zip' and inside == expected, sorted(inside)

    def check_opens_a_zip_of_images(self):
        # Members that are images by their contents, whatever their names,
        # deflated and stored, in a folder or with a Shift_JIS name written
        # by Japanese Windows; and those that are not, a zip in it among them.
        first, second = self.sample_bytes, self.sample_bytes[:10000]
        inner = zip_of([('inner.d88', first, False)])
        japanese = 'ディスク.d88'.encode('cp932')
        placeholder = b'x' * len(japanese)
        archive = zip_of([('README.txt', b'Two disks.\n', False), ('disks/', b'', True),
                          ('disks/first.d88', first, False), ('disks/second.img', second, True),
                          ('inner.zip', inner, True), (placeholder.decode(), first, False)])
        # The name's bytes as Japanese Windows writes them: Shift_JIS, and
        # no flag for UTF-8.
        archive = archive.replace(placeholder, japanese)
        path = self.image('two disks.zip', archive)
        zipped, = self.browser.choose(path)
        assert zipped['kind'] == 'zip' and zipped['heading'] == f'two disks.zip: a zip of {len(archive):,} bytes'
        assert zipped['notes'] == ['It holds 3 D88 images:', 'Not D88 images, passed over: README.txt, inner.zip.']
        headings = [image['heading'].split(':')[0] for image in zipped['images']]
        assert headings == ['disks/first.d88', 'disks/second.img', 'ディスク.d88'], headings
        members = [self.image('members/first.d88', first), self.image('members/second.img', second),
                   self.image('members/ディスク.d88', first)]
        for image, member in zip(zipped['images'], members):
            self.expect_listing_of_the_command(image, member)
        name, inside = self.browser.save_all()
        expected = {}
        for folder, member in zip(headings, members):
            expected.update({f'{folder}/{file}': data for file, data in self.cut(member).items()})
        assert name == 'd88cut.zip' and inside == expected, sorted(inside)
        # A zip of one image saves as that image alone does.
        self.browser.choose(self.image('one.zip', zip_of([('games/one.d88', first, False)])))
        name, inside = self.browser.save_all()
        assert name == 'one.zip' and inside == self.cut(self.sample), (name, sorted(inside))

    def check_says_what_a_zip_without_an_image_holds(self):
        cases = [
            ('texts.zip', zip_of([('a.txt', b'a', False), ('b.txt', b'', True)]),
             ['texts.zip holds no D88 image.', 'Not D88 images, passed over: a.txt, b.txt.']),
            ('empty.zip', zip_of([]), ['empty.zip holds no D88 image.']),
            ('cut.zip', zip_of([('a.d88', self.sample_bytes, False)])[:-30],
             ['cut.zip begins as a zip does, but its directory cannot be read: it is damaged or cut short.']),
            ('locked.zip', raw_zip([{**deflated(b'a.d88', self.sample_bytes), 'method': 12}]),
             ['locked.zip holds no D88 image.', 'Could not be unpacked, passed over: '
              'a.d88 (packed with method 12, which the page cannot unpack).']),
        ]
        for name, data, notes in cases:
            zipped, = self.browser.choose(self.image(name, data))
            assert zipped['notes'] == notes and zipped['images'] == [], (name, zipped)
            assert self.browser.status() == 'Done: no image, no file to save.', self.browser.status()

    def check_refuses_what_a_zip_bomb_would_cost(self):
        # Each refused as a whole, before anything is unpacked, or, for a
        # member that is longer than its zip says, as soon as it overflows:
        # the page is done with each at once.
        cases = [
            ('large.zip', raw_zip([zeros_deflated(b'zeros.d88', 300)]),
             'large.zip would unpack to 314,572,800 bytes; the page unpacks at most 268,435,456 bytes (256 MiB)'),
            ('shared.zip', raw_zip([zeros_deflated(b'0.d88', 2)] +
                                   [{**zeros_deflated(f'{n}.d88'.encode(), 0), 'size': 2 * MIB, 'at': 0}
                                    for n in range(1, 150)]),
             'shared.zip would unpack to 314,572,800 bytes'),
            ('claims.zip', raw_zip([deflated(b'a.d88', bytes(100), size=100 * MIB)]),
             'claims.zip is built to unpack to more than any honest zip can'),
            ('many.zip', raw_zip([deflated(f'{n}.txt'.encode(), b'') for n in range(1001)]),
             'many.zip holds 1,001 members; the page opens zips of at most 1,000.'),
            ('lies.zip', raw_zip([zeros_deflated(b'lies.d88', 64, size=1000)]),
             'Could not be unpacked, passed over: lies.d88 (damaged).'),
        ]
        for name, data, message in cases:
            path = self.image(name, data)
            started = time.time()
            zipped, = self.browser.choose(path)
            assert any(message in note for note in zipped['notes']), (name, zipped['notes'])
            assert zipped['images'] == [], name
            assert time.time() - started < 5, f'{name} took {time.time() - started:.1f} s'

    def check_a_new_choice_replaces_one_under_way(self):
        # A zip that takes seconds to unpack, then the sample before it is
        # done: the sample is shown at once, and nothing of the zip.
        slow = self.image('slow.zip', raw_zip([zeros_deflated(b'zeros.d88', 250)]))
        self.browser.open(self.page_url)
        self.browser.driver.find_element(By.ID, 'image').send_keys(slow)
        time.sleep(0.3)
        chosen = time.time()
        self.browser.drop([('sample.d88', self.sample_bytes)])
        part, = self.browser.wait_until_done()
        assert time.time() - chosen < 2, f'the sample took {time.time() - chosen:.1f} s'
        assert part['heading'].startswith('sample.d88:'), part['heading']
        time.sleep(1)
        assert [part['heading'] for part in self.browser.parts()] == [part['heading']]

    def check_keeps_apart_the_files_of_disks_of_the_same_names(self):
        # The sample twice over: two Program Disks and two Data Disks. The
        # command keeps the last disk's files, which are the same bytes.
        doubled = self.image('doubled.d88', self.sample_bytes * 2)
        cut = self.cut(doubled)
        part, = self.browser.choose(doubled)
        listing = self.expect_listing_of_the_command(part, doubled)
        assert [disk['kind'] for disk in listing] == ['program', 'unknown', 'data'] * 2
        name, inside = self.browser.save_all()
        expected = {}
        for disk in listing:
            for file in disk['files']:
                expected[f'disk{disk["number"]}/{file["name"]}'] = cut[file['name']]
        assert name == 'doubled.zip' and inside == expected, f'the zip holds {sorted(inside)}'
        assert any('disk1/' in note for note in part['notes']), part['notes']
        # With another image, each disk's folder is in the image's.
        self.browser.choose(doubled, self.sample)
        _, inside = self.browser.save_all()
        assert {f'doubled.d88/{path}' for path in expected} <= set(inside), sorted(inside)

    def check_shows_damage_as_the_listing_does(self):
        # The sample cut short inside the Program Disk's tracks, and inside
        # the Data Disk's: files incomplete (their rest zeros) and missing.
        states = set()
        for length in [6000, 10000, 20000, 36000]:
            damaged = self.image(f'damaged-{length}.d88', self.sample_bytes[:length])
            part, = self.browser.choose(damaged)
            listing = self.expect_listing_of_the_command(part, damaged)
            states.update(file['state'] for disk in listing for file in disk['files'])
            if length == 10000:
                assert self.browser.save('#images a[download]') == self.cut(damaged)
        assert states == {'complete', 'incomplete', 'missing'}, states

    def check_says_what_is_wrong_with_what_is_no_image(self):
        cases = [
            ('notes.txt', b'These are not the disks you are looking for.\n' * 40, 'does not look like a D88 image'),
            ('short.d88', b'\x00' * 100, 'does not look like a D88 image'),
            ('empty.d88', b'', 'is empty'),
        ]
        for name, data, message in cases:
            part, = self.browser.choose(self.image(name, data))
            problem = part['problem']
            assert problem is not None and problem.startswith(name) and message in problem, (name, problem)
            assert part['table'] is None and self.browser.status() == problem
            assert self.browser.script('return document.getElementById("zip")') is None

    def check_words_every_warning_from_its_code(self):
        # An image for each warning the command gives about an image, chosen
        # all at once and as members of a zip; the page words each from its
        # code, in English and in Japanese, and the Japanese page shows no
        # English sentence: the only English left is in the images' own
        # names and their disks'.
        sample = self.sample_bytes
        larger = bytearray(sample)
        larger[0x1c:0x20] = struct.pack('<I', 2 ** 31)  # the next header lies at 2 GiB
        large = os.path.join(self.work, 'warnings', 'large.d88')
        os.makedirs(os.path.dirname(large), exist_ok=True)
        with open(large, 'wb') as f:
            f.write(larger)
            f.truncate(2 ** 31 + 4096)
        text = b'Disk images of the sample, made to try d88cut out.\n' * 20
        images = {
            'appended.d88': sample + text, 'zeros.d88': sample + bytes(4096), 'many.d88': sample * 22,
            'short.d88': sample[:20000], 'notes.txt': text,
        }
        cases = {
            'appended.d88': ['Disk 4 is not a disk: its header does not look like one. '
                             'It is what follows the last disk, such as text added to the image.',
                             'ディスク4はディスクではありません。ヘッダーがディスクのものに見えません。'
                             '最後のディスクの後ろに付け足されたテキストなどです。'],
            'zeros.d88': ['Disk 4 has a size field of 0: the same header is read again and again, '
                          'up to the limit of 64 disks.',
                          'ディスク4のサイズ欄が0です。同じヘッダーを上限の64枚まで繰り返し読みます。'],
            'many.d88': ['The image holds more than 64 disks; only the first 64 were read.',
                         'イメージには64枚を超えるディスクがあります。最初の64枚だけを読みました。'],
            'short.d88': ['The image ends inside disk 1: its size field says 22,448 bytes, the file holds 20,000. '
                          'It was cut short, as by a download that stopped.',
                          'イメージはディスク1の途中で終わっています。サイズ欄は22,448バイトですが、'
                          'ファイルにはその先頭から20,000バイトしかありません。'
                          'ダウンロードが途中で止まったときのように、途中で切れています。'],
            'large.d88': ['The image is larger than 2 GiB; only its first 2 GiB were read.',
                          'イメージは2 GiBより大きいため、最初の2 GiBだけを読みました。'],
        }
        paths = [self.image(f'warnings/{name}', data) for name, data in images.items()] + [large]
        zipped = self.image('warnings.zip', zip_of([(name, data, False) for name, data in images.items()]))
        self.browser.choose(*paths, zipped)
        for language in [0, 1]:
            parts = self.browser.parts()
            shown = {part['heading'].split(':')[0]: part for part in parts[:-1]}
            members = {part['heading'].split(':')[0]: part for part in parts[-1]['images']}
            for name, notes in cases.items():
                assert shown[name]['notes'][0] == notes[language], (name, shown[name]['notes'])
                if name != 'large.d88':
                    assert members[name]['notes'] == shown[name]['notes'], (name, members[name]['notes'])
            assert shown['notes.txt']['problem'].startswith(
                ['notes.txt does not look like a D88 image:', 'notes.txtはD88イメージではないようです。'][language])
            assert 'notes.txt' in parts[-1]['notes'][-1], parts[-1]['notes']
            not_a_disk = self.browser.script(
                'return document.querySelector("#images > section.image tr.disk[data-number=\'4\'] .title").textContent')
            assert not_a_disk == ['Disk 4 · not a disk', 'ディスク4 · ディスクではないもの'][language], not_a_disk
            self.browser.driver.find_element(By.ID, 'language').click()
        self.browser.driver.find_element(By.ID, 'language').click()
        english = self.browser.script('''
            const page = document.body.cloneNode(true);
            for (const data of page.querySelectorAll('script, .name, td.file, h1, #language')) {
              data.remove();
            }
            return page.innerText.match(/[a-z]{2,}[ ,;:]+[a-z]{2,}/g);''')
        assert self.browser.script('return document.documentElement.lang') == 'ja' and english is None, english

    def check_a_1_gib_image_takes_little_memory(self):
        # The sample, then a hole up to 1 GiB: what the core reads of it is
        # the sample and one disk header.
        large = os.path.join(self.work, 'large.d88')
        with open(large, 'wb') as f:
            f.write(self.sample_bytes)
            f.truncate(1024 * MIB)
        self.browser.open(self.page_url)
        time.sleep(1)
        root = self.browser.service.process.pid
        before = most = resident_mib(root)
        self.browser.driver.find_element(By.ID, 'image').send_keys(large)
        while not self.browser.script('return document.getElementById("result").dataset.ready !== undefined'):
            most = max(most, resident_mib(root))
            time.sleep(0.05)
        part, = self.browser.parts()
        assert part['heading'] == 'large.d88: 1,073,741,824 bytes, 64 disks', part['heading']
        assert most - before < MEMORY_GOAL_MIB, f'the browser grew by {most - before:.0f} MiB'

    def check_keeps_focus_and_rows_across_updates(self):
        # The first Save link takes the focus as soon as it is there; the
        # second image, the zip of everything and a switch of the language
        # to Japanese and back come after, and change the page in place.
        keep = '''
            new MutationObserver((changes, observer) => {
              const link = document.querySelector('#images a[download]');
              if (link !== null) {
                observer.disconnect();
                link.focus();
                window.kept = {link, rows: Array.from(document.querySelectorAll('#images tr'))};
              }
            }).observe(document.getElementById('images'), {childList: true, subtree: true});'''
        self.browser.choose(self.sample, self.image('doubled.d88', self.sample_bytes * 2), before=keep)
        switch = 'document.getElementById("language").click()'
        self.browser.script(f'{switch}; {switch}')
        kept = self.browser.script('''
            const rows = Array.from(document.querySelectorAll('#images tr'));
            return {focused: document.activeElement === window.kept.link && window.kept.link.isConnected,
                    rows: window.kept.rows.every((row, at) => rows[at] === row)};''')
        assert kept == {'focused': True, 'rows': True}, kept

    def check_is_used_by_keyboard_alone(self):
        self.browser.choose(self.sample, self.image('second.d88', self.sample_bytes[:10000]))
        driver = self.browser.driver
        reached = []
        for _ in range(40):
            ActionChains(driver).send_keys(Keys.TAB).perform()
            reached.append(self.browser.script('''
                const e = document.activeElement;
                return e.id || (e.hasAttribute('download') ? `save ${e.getAttribute('aria-label')}` : e.tagName);'''))
        links = self.browser.script('return document.querySelectorAll("#images a[download]").length')
        order = list(dict.fromkeys(reached))
        assert order[:3] == ['language', 'image', 'zip'], order
        assert len([r for r in order if r.startswith('save ')]) == links, order
        assert 'save Save DRIVER of disk 1 of sample.d88' in order, order
        # Enter on a Save link saves its file; on the Save-all link, the zip;
        # Enter and Space on the language switch switch.
        self.browser.clear_downloads()
        driver.find_element(By.CSS_SELECTOR, '#images a[download="VOICE2"]').send_keys(Keys.ENTER)
        driver.find_element(By.ID, 'zip').send_keys(Keys.ENTER)
        assert self.browser.saved(['VOICE2', 'd88cut.zip'])['VOICE2'] == self.cut(self.sample)['VOICE2']
        switch = driver.find_element(By.ID, 'language')
        switch.send_keys(Keys.ENTER)
        assert self.browser.script('return document.documentElement.lang') == 'ja'
        switch.send_keys(Keys.SPACE)
        assert self.browser.script('return document.documentElement.lang') == 'en'

    def check_announces_the_start_a_progress_a_second_and_the_result(self):
        # Sixty images give a progress each; the live region says at most
        # one of them a second.
        images = [self.image(f'many/{n:02}.d88', self.sample_bytes) for n in range(60)]
        record = '''
            window.said = [];
            new MutationObserver(() => window.said.push([performance.now(), document.getElementById('status').textContent]))
              .observe(document.getElementById('status'), {childList: true, characterData: true, subtree: true});'''
        self.browser.choose(*images, before=record)
        said = self.browser.script('return window.said')
        texts = [text for _, text in said]
        assert texts[0] == 'Reading 60 files…', texts
        assert texts[-1] == 'Done: 60 images, 540 files to save.', texts
        progress = [at for at, text in said[1:-1]]
        assert all(b - a >= 990 for a, b in zip([said[0][0]] + progress, progress)), said
        live = self.browser.script('const s = document.getElementById("status"); return [s.getAttribute("role"), s.getAttribute("aria-live")]')
        assert live == ['status', 'polite'], live

    def check_axe_finds_no_violation(self):
        # WCAG 2.1 A and AA, on a page with every kind of part: a listing with
        # complete, incomplete and missing files, a zip, a file that is no
        # image; in English and in Japanese.
        axe = read_bytes(self.args.axe).decode('utf-8')
        zipped = self.image('mixed.zip', zip_of([('a.d88', self.sample_bytes, False), ('b.txt', b'b', False)]))
        self.browser.choose(self.sample, self.image('damaged.d88', self.sample_bytes[:10000]), zipped,
                            self.image('notes.txt', b'notes\n' * 100))
        self.browser.script(axe)
        for _ in range(2):
            found = self.browser.driver.execute_async_script('''
                const done = arguments[arguments.length - 1];
                axe.run(document, {runOnly: {type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa']}})
                  .then((results) => done(results.violations.map((v) => ({id: v.id, nodes: v.nodes.map((n) => n.html)}))),
                        (error) => done(String(error)));''')
            assert found == [], found
            self.browser.driver.find_element(By.ID, 'language').click()

    def check_speaks_the_browsers_language_and_switches(self):
        self.browser.open(self.page_url)
        driver = self.browser.driver
        label = lambda: driver.find_element(By.CSS_SELECTOR, 'label[for=image]').text
        assert self.browser.script('return document.documentElement.lang') == 'en'
        assert label() == 'Choose images or zips:'
        switch = driver.find_element(By.ID, 'language')
        switch.click()
        assert self.browser.script('return document.documentElement.lang') == 'ja'
        assert label() == 'イメージかzipを選ぶ:'
        switch.click()
        assert label() == 'Choose images or zips:'
        # A browser that prefers Japanese gets Japanese.
        agent = self.browser.script('return navigator.userAgent')
        driver.execute_cdp_cmd('Network.setUserAgentOverride', {'userAgent': agent, 'acceptLanguage': 'ja-JP,ja,en'})
        driver.refresh()
        assert label() == 'イメージかzipを選ぶ:'
        driver.execute_cdp_cmd('Network.setUserAgentOverride', {'userAgent': agent, 'acceptLanguage': 'en-US'})
        driver.refresh()

    def check_requests_nothing_beyond_the_page(self):
        # Every request of the page's tab since the page was first opened:
        # the page each time, the worker's blob: script. (The tab shows
        # Chromium's own new-tab page before, whose requests are not the
        # page's.)
        self.browser.collect_log()
        sent = [event['params'] for event in self.browser.events if event['method'] == 'Network.requestWillBeSent']
        first = next((i for i, request in enumerate(sent) if request['request']['url'] == self.page_url), None)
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
        self.browser.open(self.page_url)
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
            self.check_takes_images_dropped_anywhere_on_the_page,
            self.check_lists_several_images_each_in_its_section,
            self.check_opens_a_zip_of_images,
            self.check_says_what_a_zip_without_an_image_holds,
            self.check_refuses_what_a_zip_bomb_would_cost,
            self.check_a_new_choice_replaces_one_under_way,
            self.check_keeps_apart_the_files_of_disks_of_the_same_names,
            self.check_shows_damage_as_the_listing_does,
            self.check_says_what_is_wrong_with_what_is_no_image,
            self.check_words_every_warning_from_its_code,
            self.check_a_1_gib_image_takes_little_memory,
            self.check_keeps_focus_and_rows_across_updates,
            self.check_is_used_by_keyboard_alone,
            self.check_announces_the_start_a_progress_a_second_and_the_result,
            self.check_axe_finds_no_violation,
            self.check_speaks_the_browsers_language_and_switches,
            self.check_requests_nothing_beyond_the_page,
            self.check_policy_holds_in_the_page_and_its_workers,
        ]
        if self.args.only:
            checks = [check for check in checks if check.__name__ in self.args.only or check == self.open_the_page]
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
    parser.add_argument('--axe', required=True)
    parser.add_argument('--work', required=True)
    parser.add_argument('--chromium', default='/usr/bin/chromium')
    parser.add_argument('--chromedriver', default='/usr/bin/chromedriver')
    parser.add_argument('--only', action='append', help='run this check alone (repeatable)')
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
