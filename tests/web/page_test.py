"""The page (build-web/tvn.html) in a real browser, opened from disk as a user
would: headless Chromium from Debian, driven with Selenium. Every file the page
offers is compared byte for byte with what the console program writes for the
same image and the same files.

    python3 tests/web/page_test.py   (after the web and test presets)

Settings: TVN_PAGE (the page), TVN_NATIVE (the console program, build/tvn),
TVN_SAMPLE_MAKER (build/make_sample_rom), TVN_SCREENSHOTS (a folder for the
screenshots, build-web/screenshots), CHROMIUM and CHROMEDRIVER (found on PATH).
"""
import base64
import bisect
import collections
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

from PIL import Image
from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PAGE = os.environ.get('TVN_PAGE', os.path.join(ROOT, 'build-web', 'tvn.html'))
NATIVE = os.environ.get('TVN_NATIVE', os.path.join(ROOT, 'build', 'tvn'))
SAMPLE_MAKER = os.environ.get('TVN_SAMPLE_MAKER', os.path.join(ROOT, 'build', 'make_sample_rom'))
SCREENSHOTS = os.environ.get('TVN_SCREENSHOTS', os.path.join(ROOT, 'build-web', 'screenshots'))
AXE = os.environ.get('TVN_AXE', os.path.join(ROOT, 'build-web', 'web', 'npm', 'node_modules', 'axe-core', 'axe.min.js'))


def program(setting, *names):
    chosen = os.environ.get(setting)
    if chosen:
        return chosen
    for name in names:
        found = shutil.which(name)
        if found:
            return found
    raise unittest.SkipTest(f'{names[0]} is not installed')


def native(args, cwd):
    """The console program's run: its status and output."""
    done = subprocess.run([NATIVE, *args], cwd=cwd, capture_output=True)
    return done.returncode, done.stdout.decode()


def read(path):
    with open(path, 'rb') as f:
        return f.read()


def first_difference(actual, expected):
    """None when equal; else the first differing offset and both bytes."""
    if actual == expected:
        return None
    for i, (a, e) in enumerate(zip(actual, expected)):
        if a != e:
            return f'first difference at offset 0x{i:X}: got 0x{a:02X}, expected 0x{e:02X}'
    return f'lengths differ: got {len(actual)} bytes, expected {len(expected)}'


# What the page's own script does on its main thread, counted where it calls
# the browser: each portrait drawn (drawImage), each read or write of a
# canvas's pixels and each element made leaves a mark in the trace, inside
# the task that did it.
COUNT_WORK = """
(() => {
  const count = (proto, name, kind) => {
    const call = proto[name];
    proto[name] = function (...args) {
      performance.mark(kind);
      return call.apply(this, args);
    };
  };
  count(CanvasRenderingContext2D.prototype, 'drawImage', 'tvn-work:draw');
  count(CanvasRenderingContext2D.prototype, 'getImageData', 'tvn-work:pixels');
  count(CanvasRenderingContext2D.prototype, 'putImageData', 'tvn-work:pixels');
  count(Document.prototype, 'createElement', 'tvn-work:element');
})();
"""


class Browser:
    """One headless Chromium with the page (PAGE unless another is given) open
    and downloads going to a folder. trace: the browser's trace of its tasks
    is kept; count_work: the page's own work is marked in it (COUNT_WORK)."""

    def __init__(self, width, height, page=PAGE, trace=False, count_work=False):
        self.downloads = tempfile.mkdtemp(prefix='tvn-downloads-')
        self.profile = tempfile.mkdtemp(prefix='tvn-profile-')
        options = Options()
        options.binary_location = program('CHROMIUM', 'chromium', 'chromium-browser')
        for argument in ('--headless=new', '--disable-gpu', '--disable-quic', '--no-first-run',
                         '--disable-background-networking', '--disable-component-update', '--disable-sync',
                         f'--window-size={width},{height}', f'--user-data-dir={self.profile}'):
            options.add_argument(argument)
        if hasattr(os, 'geteuid') and os.geteuid() == 0:
            options.add_argument('--no-sandbox')  # Chromium will not start as root without it
        options.add_experimental_option('prefs', {'download.default_directory': self.downloads,
                                                  'download.prompt_for_download': False})
        if trace:  # the browser's trace of its tasks, with each one's own processor time
            options.set_capability('goog:loggingPrefs', {'performance': 'ALL'})
            options.add_experimental_option('perfLoggingPrefs', {
                'enableNetwork': False, 'enablePage': False,
                'traceCategories': 'toplevel,blink.user_timing,disabled-by-default-devtools.timeline'})
        self.driver = webdriver.Chrome(service=Service(program('CHROMEDRIVER', 'chromedriver')), options=options)
        self.driver.execute_cdp_cmd('Browser.setDownloadBehavior', {'behavior': 'allow', 'downloadPath': self.downloads})
        # The viewport exactly (a window cannot be narrower than 500 pixels), a phone's when narrow.
        self.driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride', {
            'width': width, 'height': height, 'deviceScaleFactor': 1, 'mobile': width < 600})
        self.driver.set_script_timeout(60)
        if count_work:
            self.driver.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument', {'source': COUNT_WORK})
        self.driver.get('file://' + page)
        self.wait_for(lambda: self.js('return document.body.dataset.ready') == 'true', 'the tool to start')

    def mark(self, name):
        """A mark in the trace of a traced Browser (performance.mark)."""
        self.js('performance.mark(arguments[0])', name)

    def main_thread_tasks(self, start, end):
        """The page's main-thread tasks between two marks (a traced Browser):
        the processor time each took on its thread, in ms."""
        return [task['tdur'] / 1000 for task in self.traced_tasks(start, end)[0] if 'tdur' in task]

    def main_thread_work(self, start, end):
        """What the page's script did in each of its main-thread tasks between
        two marks (a Browser made with count_work): a Counter a task of the
        marks COUNT_WORK leaves ('draw', 'pixels', 'element'). A mark lies
        inside the task that made it however long a loaded machine makes
        the task: the counts do not vary with the load."""
        tasks, events = self.traced_tasks(start, end)
        thread = tasks[0]['thread'] if tasks else None
        marks = sorted((e['ts'], e['name'][len('tvn-work:'):]) for e in events
                       if e.get('name', '').startswith('tvn-work:') and (e.get('pid'), e.get('tid')) == thread)
        times = [ts for ts, _ in marks]
        return [collections.Counter(kind for _, kind in marks[bisect.bisect_left(times, task['ts']):
                                                              bisect.bisect_right(times, task['ts'] + task['dur'])])
                for task in tasks]

    def traced_tasks(self, start, end):
        """The main-thread tasks between two marks (a traced Browser), each
        with its start (ts), wall time (dur) and processor time on its
        thread (tdur, which unlike the wall time does not grow when other
        programs take the processor), in microseconds; and the trace's
        events. The browser hands its trace over a while after the events:
        it is read until the end mark has come."""
        if not hasattr(self, 'trace_events'):
            self.trace_events = []  # kept: reading the browser's log empties it
        events = self.trace_events
        deadline = time.time() + 30
        while not any(e.get('name') == end for e in events) and time.time() < deadline:
            for entry in self.driver.get_log('performance'):
                message = json.loads(entry['message'])['message']
                if message['method'] == 'Tracing.dataCollected':
                    events.append(message['params'])
            time.sleep(0.3)
        threads = {(e.get('pid'), e.get('tid')): e['args']['name'] for e in events if e.get('name') == 'thread_name'}
        marks = {e['name']: (e['ts'], (e.get('pid'), e.get('tid'))) for e in events if e.get('name') in (start, end)}
        if start not in marks or end not in marks:
            raise AssertionError(f'the trace lacks the marks {start} and {end}')
        (begin, thread), (finish, _) = marks[start], marks[end]
        tasks = [{**e, 'thread': thread} for e in events
                 if e.get('name') == 'RunTask' and 'dur' in e and (e.get('pid'), e.get('tid')) == thread
                 and begin <= e['ts'] <= finish and threads.get(thread, 'CrRendererMain') == 'CrRendererMain']
        return tasks, events

    def quit(self):
        self.driver.quit()
        shutil.rmtree(self.downloads, ignore_errors=True)
        shutil.rmtree(self.profile, ignore_errors=True)

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def wait_for(self, condition, what, seconds=30):
        deadline = time.time() + seconds
        while time.time() < deadline:
            if condition():
                return
            time.sleep(0.02)
        raise AssertionError(f'timed out waiting for {what}')

    def find(self, css):
        return self.driver.find_element(By.CSS_SELECTOR, css)

    def all(self, css):
        return self.driver.find_elements(By.CSS_SELECTOR, css)

    def dialog_open(self):
        return self.js('return document.getElementById("confirm-open").open')

    def actions(self):
        """How many actions (files taken, downloads) the page has finished."""
        return int(self.js('return document.body.dataset.actions || "0"'))

    def after_action(self, act, what):
        before = self.actions()
        act()
        self.wait_for(lambda: self.actions() > before, what)

    def open_image(self, path, lose_replacements=True):
        """Opens an image with the picker; when the page asks whether to
        lose the open image's replacements, answers as told."""
        before = self.actions()
        self.find('#rom-file').send_keys(path)
        self.wait_for(lambda: self.actions() > before or self.dialog_open(), 'the image to open')
        if self.dialog_open():
            self.find('#confirm-yes' if lose_replacements else '#confirm-keep').click()
            self.wait_for(lambda: self.actions() > before, 'the image to open')

    def replace(self, paths):
        """Gives portrait files with the "Replace portraits" picker."""
        self.after_action(lambda: self.find('#portrait-files').send_keys('\n'.join(paths)), 'the replacement')

    def drop_now(self, files, css='body'):
        """Drops files, (name, bytes) each, on an element, as a file manager's drag does."""
        payload = [[name, base64.b64encode(data).decode()] for name, data in files]
        self.js('''
            const transfer = new DataTransfer();
            for (const [name, data] of arguments[0]) {
              const text = atob(data);
              const bytes = new Uint8Array(text.length);
              for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
              transfer.items.add(new File([bytes], name));
            }
            document.querySelector(arguments[1]).dispatchEvent(
              new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));''', payload, css)

    def drop(self, files, css='body'):
        """Drops files and waits until the page has taken them."""
        self.after_action(lambda: self.drop_now(files, css), 'the drop')

    def state(self, slot):
        return self.find(f'[data-slot="{slot}"]').get_attribute('data-state')

    def status(self):
        return self.find('#status').get_attribute('textContent')

    def axe_violations(self):
        """axe-core's violations on the page as it is: (rule, impact, nodes) each."""
        if not self.js('return typeof window.axe === "object"'):
            with open(AXE, encoding='utf-8') as f:
                self.js(f.read() + '\n;window.axe = axe;')
        found = self.driver.execute_async_script('''
            const done = arguments[arguments.length - 1];
            axe.run(document, { resultTypes: ['violations'] })
              .then((r) => done(r.violations.map((v) => [v.id, v.impact, v.nodes.map((n) => n.target.join(' '))])))
              .catch((e) => done([['axe failed', String(e), []]]));''')
        return [tuple(v) for v in found]

    def saved(self):
        return [f for f in os.listdir(self.downloads) if not f.endswith('.crdownload')]

    def download(self, css):
        """Clicks a download control and returns the file it saved and its bytes."""
        for name in os.listdir(self.downloads):
            os.remove(os.path.join(self.downloads, name))
        self.find(css).click()
        def done():
            names = os.listdir(self.downloads)
            return len(names) == 1 and not names[0].endswith('.crdownload') and \
                os.path.getsize(os.path.join(self.downloads, names[0])) > 0
        self.wait_for(done, f'the download of {css}')
        time.sleep(0.05)
        name = self.saved()[0]
        return name, read(os.path.join(self.downloads, name))

    def canvas_pixels(self, slot):
        """The RGB of a cell's canvas, rows top first (in sight: the page draws
        the cells as they come into sight)."""
        self.driver.execute_async_script('''
            const done = arguments[arguments.length - 1];
            document.querySelector(`[data-slot="${arguments[0]}"]`).scrollIntoView({ block: 'nearest' });
            requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 0)));''', slot)
        data = self.js('''
            const canvas = document.querySelector(`[data-slot="${arguments[0]}"] canvas`);
            const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
            return [canvas.width, canvas.height, Array.from(pixels)];''', slot)
        width, height, rgba = data
        return width, height, [tuple(rgba[i:i + 3]) for i in range(0, len(rgba), 4)]


def picture_of(png_bytes):
    image = Image.open(io.BytesIO(png_bytes)).convert('RGB')
    return image.size, list(image.getdata())


def png_bytes(image):
    out = io.BytesIO()
    image.save(out, format='PNG')
    return out.getvalue()


def bmp_bytes(image):
    out = io.BytesIO()
    image.save(out, format='BMP')
    return out.getvalue()


def apply_ips(source, patch):
    """The image an IPS patch makes of source."""
    assert patch[:5] == b'PATCH', 'an IPS patch starts with PATCH'
    out = bytearray(source)
    at = 5
    while patch[at:at + 3] != b'EOF':
        offset = int.from_bytes(patch[at:at + 3], 'big')
        size = int.from_bytes(patch[at + 3:at + 5], 'big')
        at += 5
        if size == 0:
            run = int.from_bytes(patch[at:at + 2], 'big')
            data = patch[at + 2:at + 3] * run
            at += 3
        else:
            data = patch[at:at + size]
            at += size
        out[offset:offset + len(data)] = data
    return bytes(out)


def apply_bps(source, patch):
    """The image a BPS patch makes of source."""
    assert patch[:4] == b'BPS1', 'a BPS patch starts with BPS1'
    at = 4

    def number():
        nonlocal at
        value, shift = 0, 1
        while True:
            x = patch[at]
            at += 1
            value += (x & 0x7F) * shift
            if x & 0x80:
                return value
            shift <<= 7
            value += shift

    number()  # the source's size
    target = bytearray(number())
    metadata = number()
    at += metadata
    out = source_at = target_at = 0
    while at < len(patch) - 12:
        action = number()
        kind, length = action & 3, (action >> 2) + 1
        if kind == 0:
            target[out:out + length] = source[out:out + length]
        elif kind == 1:
            target[out:out + length] = patch[at:at + length]
            at += length
        else:
            step = number()
            step = -(step >> 1) if step & 1 else step >> 1
            if kind == 2:
                source_at += step
                target[out:out + length] = source[source_at:source_at + length]
                source_at += length
            else:
                target_at += step
                for i in range(length):
                    target[out + i] = target[target_at + i]
                target_at += length
        out += length
    return bytes(target)


class PageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        for path, what in ((PAGE, 'the page'), (NATIVE, 'the console program'), (SAMPLE_MAKER, 'the sample maker')):
            if not os.path.exists(path):
                raise unittest.SkipTest(f'{what} is not built: {path}')
        cls.work = tempfile.mkdtemp(prefix='tvn-page-test-')
        cls.rom = os.path.join(cls.work, 'rom_name.sfc')
        subprocess.run([SAMPLE_MAKER, 'rom_name.sfc'], cwd=cls.work, check=True, capture_output=True)
        # What the console program writes for the sample image.
        cls.native_dir = os.path.join(cls.work, 'native')
        os.mkdir(cls.native_dir)
        shutil.copy(cls.rom, cls.native_dir)
        for args in (['/dump', '/png', 'rom_name.sfc'], ['/dump', 'rom_name.sfc'], ['/sheet', 'rom_name.sfc']):
            status, out = native(args, cls.native_dir)
            assert status == 0, out
        cls.fixtures = {'bad': cls.too_many_colours()}
        for slot, colour in (('05', (248, 0, 8)), ('06', (0, 248, 8)), ('0A', (8, 0, 248)), ('0C', (248, 248, 0))):
            cls.fixtures['edit' + slot] = cls.edited_png(slot, colour)
        for slot in ('0A', '0B'):
            cls.fixtures['bmp' + slot] = cls.edited_bmp(slot)
        cls.fixtures['bmp05entry20'] = cls.recoloured_bmp('05', 20, (248, 8, 248))
        cls.fixtures['own05'] = cls.box_in_own_colour('05')
        cls.browser = Browser(1280, 800)

    @classmethod
    def edited_png(cls, slot, colour):
        """The dumped portrait saved as RGB with a box in a new colour."""
        image = Image.open(os.path.join(cls.native_dir, 'portraits', f'{slot}.png')).convert('RGB')
        for y in range(3, 9):
            for x in range(2, 11):
                image.putpixel((x, y), colour)
        return png_bytes(image)

    @classmethod
    def edited_bmp(cls, slot):
        """The dumped bitmap with a box painted in its own entry 1."""
        image = Image.open(os.path.join(cls.native_dir, 'portraits', f'{slot}.bmp'))
        for y in range(30, 36):
            for x in range(30, 40):
                image.putpixel((x, y), 1)
        return bmp_bytes(image)

    @classmethod
    def recoloured_bmp(cls, slot, entry, colour):
        """The dumped bitmap with entry given a new colour and a box painted in it."""
        image = Image.open(os.path.join(cls.native_dir, 'portraits', f'{slot}.bmp'))
        palette = image.getpalette()
        palette[3 * entry:3 * entry + 3] = list(colour)
        image.putpalette(palette)
        for y in range(10, 20):
            for x in range(10, 20):
                image.putpixel((x, y), entry)
        return bmp_bytes(image)

    @classmethod
    def box_in_own_colour(cls, slot):
        """The dumped portrait saved as RGB with a box in a colour it has."""
        image = Image.open(os.path.join(cls.native_dir, 'portraits', f'{slot}.png')).convert('RGB')
        colour = image.getpixel((24, 40))
        for y in range(20, 30):
            for x in range(30, 40):
                image.putpixel((x, y), colour)
        return png_bytes(image)

    @staticmethod
    def too_many_colours():
        many = Image.new('RGB', (48, 56))
        for i in range(48 * 56):
            many.putpixel((i % 48, i // 48), (8 * (i % 33 % 32), 8 * (i % 33 // 32), 0))
        return png_bytes(many)

    def expected_image(self, files):
        """The console program's image for portrait files (name in portraits/,
        bytes) given to the dump of the sample: the bitmaps inserted first,
        then the PNGs, as a user of the console program would. Its folder."""
        folder = tempfile.mkdtemp(prefix='expected-', dir=self.work)
        shutil.rmtree(folder)
        shutil.copytree(self.native_dir, folder)
        bitmaps = [(n, b) for n, b in files if n.endswith('.bmp')]
        pngs = [(n, b) for n, b in files if n.endswith('.png')]
        for group, args in ((bitmaps, ['/insert', 'rom_name.sfc']), (pngs, ['/insert', '/png', 'rom_name.sfc'])):
            if not group:
                continue
            if group is pngs and bitmaps:
                native(['/dump', '/png', 'rom_name.sfc'], folder)
            for name, data in group:
                with open(os.path.join(folder, 'portraits', name), 'wb') as f:
                    f.write(data)
                # One file a slot: the dump's file of the other format, which
                # the insert would refuse beside an edit, goes.
                other = os.path.join(folder, 'portraits', name[:-3] + ('png' if name.endswith('.bmp') else 'bmp'))
                if os.path.exists(other):
                    os.remove(other)
            status, out = native(args, folder)
            self.assertEqual(status, 0, out)
        native(['/dump', '/png', 'rom_name.sfc'], folder)
        return folder

    def assertDownloadsAreTheImage(self, folder, png_files=None, zips=False):
        """The edited image, both patches applied to the image as opened,
        (for PNG files) the patch the console program makes of them and (with
        zips) both zips, the console program's dumps of the edited image."""
        b = self.browser
        expected = read(os.path.join(folder, 'rom_name.sfc'))
        if zips:
            status, out = native(['/dump', 'rom_name.sfc'], folder)  # its bitmaps, as the PNGs are
            self.assertEqual(status, 0, out)
            for control, extension in (('#download-zip-png', 'png'), ('#download-zip-bmp', 'bmp')):
                _, data = b.download(control)
                with zipfile.ZipFile(io.BytesIO(data)) as z:
                    names = sorted(z.namelist())
                    self.assertEqual(names, sorted(f'portraits/{f}' for f in os.listdir(os.path.join(folder, 'portraits'))
                                                   if f.endswith('.' + extension)))
                    for entry in names:
                        self.assertSameBytes(z.read(entry), read(os.path.join(folder, entry)), entry)
        name, rom = b.download('#download-rom')
        self.assertEqual(name, 'rom_name.sfc')
        self.assertSameBytes(rom, expected, 'the edited image')
        for control, apply in (('#download-bps', apply_bps), ('#download-ips', apply_ips)):
            name, patch = b.download(control)
            self.assertSameBytes(apply(read(self.rom), patch), expected, f'{name} applied to the image as opened')
        if png_files is not None:
            patch_dir = tempfile.mkdtemp(prefix='patch-', dir=self.work)
            shutil.rmtree(patch_dir)
            shutil.copytree(self.native_dir, patch_dir)
            for entry, data in png_files:
                with open(os.path.join(patch_dir, 'portraits', entry), 'wb') as f:
                    f.write(data)
                bitmap = os.path.join(patch_dir, 'portraits', entry[:-3] + 'bmp')  # one file a slot
                if os.path.exists(bitmap):
                    os.remove(bitmap)
            status, out = native(['/insert', '/png', '/bps', 'rom_name.sfc'], patch_dir)
            self.assertEqual(status, 0, out)
            _, patch = b.download('#download-bps')
            self.assertSameBytes(patch, read(os.path.join(patch_dir, 'rom_name.bps')), 'the console program\'s patch')

    @classmethod
    def tearDownClass(cls):
        if hasattr(cls, 'browser'):
            cls.browser.quit()
        shutil.rmtree(cls.work, ignore_errors=True)

    def native_file(self, name):
        return read(os.path.join(self.native_dir, name))

    def assertSameBytes(self, actual, expected, what):
        self.assertIsNone(first_difference(actual, expected), what)

    def open_sample(self):
        self.browser.open_image(self.rom)
        self.assertEqual(self.browser.find('#console').get_attribute('data-status'), '0')

    def reload(self, b=None):
        b = b or self.browser
        b.js('return new Promise((r) => setTimeout(r, 300))')  # the worker keeps the session
        b.js('window.onbeforeunload = null; window.addEventListener("beforeunload", (e) => e.stopImmediatePropagation(), true)')
        b.driver.refresh()
        b.wait_for(lambda: b.js('return document.body.dataset.ready') == 'true', 'the tool to start again')

    def kept_session(self, b=None):
        """What the browser's storage keeps: (image name, replaced count), or None."""
        b = b or self.browser
        return b.driver.execute_async_script('''
            const done = arguments[arguments.length - 1];
            ask("recall").then((r) => done(r.session ? [r.session.name, r.session.replaced] : null))''')

    def sample_files(self, edited=(), unchanged=(), refused=(), work_ram=True):
        """Portrait files named for their slots: the dump's own for unchanged,
        the dump with a box in a new colour for edited, too many colours for
        refused, and (work_ram) a file for each work-RAM slot."""
        files = []
        for slot in edited:
            files.append((f'{slot}.png', self.changed_in_own_colours(slot)))
        for slot in unchanged:
            files.append((f'{slot}.png', self.native_file(f'portraits/{slot}.png')))
        for slot in refused:
            files.append((f'{slot}.png', self.fixtures['bad']))
        if work_ram:
            for slot in self.work_ram_slots():
                files.append((f'{slot}.png', self.fixtures['edit05']))
        return files

    def changed_in_own_colours(self, slot):
        """The dumped portrait with a box in one of its own colours, one the
        box's pixels do not all have already: a changed portrait whatever
        colours it uses."""
        image = Image.open(os.path.join(self.native_dir, 'portraits', f'{slot}.png')).convert('RGB')
        box = [(x, y) for y in range(20, 30) for x in range(20, 30)]
        colours = sorted({c for _, c in image.getcolors(4096)})
        colour = next(c for c in colours if any(image.getpixel(p) != c for p in box))
        for p in box:
            image.putpixel(p, colour)
        return png_bytes(image)

    def rom_slots(self):
        return sorted(f[:2] for f in os.listdir(os.path.join(self.native_dir, 'portraits')) if f.endswith('.png'))

    def work_ram_slots(self):
        held = set(self.rom_slots())
        return [f'{s:02X}' for s in range(170) if f'{s:02X}' not in held]

    def test_01_the_sample_image_shows_every_slot(self):
        b = self.browser
        self.open_sample()
        self.assertEqual(len(b.all('#grid .cell')), 170)
        self.assertEqual(len(b.all('#grid .cell[data-state="rom"]')), 155)
        marked = b.all('#grid .cell[data-state="ram"]') + b.all('#grid .cell[data-state="outside"]')
        self.assertEqual(len(marked), 15)
        for cell in marked:
            self.assertIn('not in the image', cell.text)
        self.assertEqual([c.get_attribute('data-slot') for c in b.all('#grid .cell')][:3], ['00', '01', '02'])
        self.assertEqual(b.status(), 'rom_name.sfc opened: 155 portraits in the image')
        # Slot 0A's picture, pixel for pixel, against the console program's PNG.
        width, height, pixels = b.canvas_pixels('0A')
        size, expected = picture_of(self.native_file('portraits/0A.png'))
        self.assertEqual((width, height), size)
        self.assertEqual(pixels, expected)
        shown = b.js('const r = document.querySelector(\'[data-slot="0A"] canvas\').getBoundingClientRect();'
                     'return [r.width, r.height, getComputedStyle(document.querySelector(\'[data-slot="0A"] canvas\')).imageRendering]')
        self.assertEqual(shown, [96, 112, 'pixelated'], 'twice its size, hard edges')
        self.assertEqual(b.js("return performance.getEntriesByType('resource').length"), 0, 'no request of any kind')

    def test_02_selecting_shows_where_and_the_palette(self):
        b = self.browser
        self.open_sample()
        b.find('[data-slot="0A"]').click()
        status, listing = native(['/display', '/slots', 'rom_name.sfc'], self.native_dir)
        line = next(l for l in listing.splitlines() if l.startswith('0A '))
        words = line.split()
        self.assertEqual(b.find('[data-slot="0A"] .where').text, '0x' + words[2])
        self.assertIn('ROM file offset 0x' + words[2], b.find('#detail-where').text)
        swatches = b.all('#palette li')
        self.assertEqual(len(swatches), 32)
        for item, pair in zip(swatches, words[3:]):
            word, rgb = pair.split(':')
            self.assertIn(word, item.text)
        b.find('#snes-addresses').click()
        _, snes = native(['/display', '/slots', '/m', 'rom_name.sfc'], self.native_dir)
        address = next(l for l in snes.splitlines() if l.startswith('0A ')).split()[2]
        self.assertIn('SNES address $' + address, b.find('#detail-where').text)
        self.assertEqual(b.find('[data-slot="0A"] .where').text, '$' + address)
        b.find('#snes-addresses').click()

    def test_03_the_keyboard_moves_between_cells(self):
        b = self.browser
        self.open_sample()
        first = b.find('[data-slot="00"]')
        first.send_keys(Keys.ARROW_RIGHT)
        self.assertEqual(b.js('return document.activeElement.dataset.slot'), '01')
        b.driver.switch_to.active_element.send_keys(Keys.ARROW_DOWN)
        across = b.js('const cells = [...document.querySelectorAll("#grid .cell")];'
                      'return cells.findIndex(c => c.offsetTop !== cells[0].offsetTop)')
        self.assertEqual(b.js('return document.activeElement.dataset.slot'), f'{1 + across:02X}')
        b.driver.switch_to.active_element.send_keys(Keys.ENTER)
        self.assertEqual(b.find(f'[data-slot="{1 + across:02X}"]').get_attribute('aria-selected'), 'true')

    def test_04_downloads_are_the_console_programs_files(self):
        b = self.browser
        self.open_sample()
        for slot in ('05', '06'):  # a slot's file, then another's: each holds its own slot's bytes
            b.find(f'[data-slot="{slot}"]').click()
            for extension in ('png', 'bmp'):
                name, data = b.download(f'#download-{extension}')
                self.assertEqual(name, f'{slot}.{extension}')
                self.assertSameBytes(data, self.native_file(f'portraits/{slot}.{extension}'), name)
        for control, extension in (('#download-zip-png', 'png'), ('#download-zip-bmp', 'bmp')):
            _, data = b.download(control)
            with zipfile.ZipFile(io.BytesIO(data)) as z:
                names = sorted(z.namelist())
                expected = sorted(f'portraits/{f}' for f in os.listdir(os.path.join(self.native_dir, 'portraits'))
                                  if f.endswith('.' + extension))
                self.assertEqual(names, expected)
                for entry in names:
                    self.assertSameBytes(z.read(entry), self.native_file(entry), entry)
        name, sheet = b.download('#download-sheet')
        self.assertEqual(name, 'portraits.png')
        self.assertSameBytes(sheet, self.native_file('portraits.png'), 'the contact sheet')

    def test_05_replaced_portraits_and_the_edited_image(self):
        b = self.browser
        self.open_sample()
        edits = os.path.join(self.work, 'edits')
        os.makedirs(edits, exist_ok=True)
        # 05: an RGB save with a box in a new colour; 06: 33 colours.
        with open(os.path.join(edits, '05.png'), 'wb') as out:
            out.write(self.fixtures['edit05'])
        with open(os.path.join(edits, '06.png'), 'wb') as out:
            out.write(self.fixtures['bad'])
        b.replace([os.path.join(edits, '05.png'), os.path.join(edits, '06.png')])
        self.assertEqual(b.state('05'), 'replaced')
        self.assertEqual(b.state('06'), 'refused')
        self.assertEqual(b.find('[data-slot="06"] .note').text,
                         'ERROR: portraits/06.png has 33 colours; a portrait holds 32: reduce it to 32 and save it again, or let tvn /fit PICTURE NN choose them')
        colour = lambda css, what: re.findall(r'\d+', b.find(css).value_of_css_property(what))[:3]
        self.assertEqual(colour('[data-slot="06"] .note', 'color'), ['242', '139', '130'], 'a refusal in the error colour')
        os.makedirs(SCREENSHOTS, exist_ok=True)
        b.find('[data-slot="05"]').click()
        b.driver.save_screenshot(os.path.join(SCREENSHOTS, 'replaced-1280x800.png'))
        folder = self.expected_image([('05.png', self.fixtures['edit05'])])
        name, rom = b.download('#download-rom')
        self.assertEqual(name, 'rom_name.sfc')
        self.assertSameBytes(rom, read(os.path.join(folder, 'rom_name.sfc')), 'the edited image')
        # The cell shows the portrait as the edited image holds it.
        _, _, pixels = b.canvas_pixels('05')
        self.assertEqual(pixels, picture_of(read(os.path.join(folder, 'portraits', '05.png')))[1])
        b.find('#show-before').click()
        _, _, before = b.canvas_pixels('05')
        self.assertEqual(before, picture_of(self.native_file('portraits/05.png'))[1], 'before, as opened')
        b.find('#show-before').click()
        for control in ('#download-bps', '#download-ips'):
            name, _ = b.download(control)
            self.assertEqual(b.find('#console').text, f'Patch of 1 changed portrait written to {name}',
                             "the patch's own line, none about the work-RAM slots")
        self.assertDownloadsAreTheImage(folder, [('05.png', self.fixtures['edit05'])])

    def test_06_the_image_and_its_patch_agree_before_any_edit(self):
        """Bit 15 set in a colour word, which an untouched portrait keeps: the
        image offered and the patch are both what the insert of the dump
        gives, the image itself."""
        b = self.browser
        folder = os.path.join(self.work, 'bit15')
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        _, listing = native(['/display', '/slots', 'rom_name.sfc'], self.native_dir)
        offset = int(next(l for l in listing.splitlines() if l.startswith('00 ')).split()[2], 16)
        rom = bytearray(read(self.rom))
        rom[offset + 1680 + 1] |= 0x80
        with open(os.path.join(folder, 'rom_name.sfc'), 'wb') as f:
            f.write(rom)
        b.open_image(os.path.join(folder, 'rom_name.sfc'))
        for args in (['/dump', '/png', 'rom_name.sfc'], ['/insert', '/png', '/bps', 'rom_name.sfc'],
                     ['/insert', '/png', 'rom_name.sfc']):
            status, out = native(args, folder)
            self.assertEqual(status, 0, out)
        name, image = b.download('#download-rom')
        self.assertSameBytes(image, read(os.path.join(folder, 'rom_name.sfc')), 'the image offered')
        self.assertSameBytes(image, bytes(rom), 'bit 15 kept, as by the insert')
        name, patch = b.download('#download-bps')
        self.assertSameBytes(patch, read(os.path.join(folder, 'rom_name.bps')), 'the patch')

    def test_07_a_headered_image_is_refused_and_opens_without_its_header(self):
        b = self.browser
        headered = os.path.join(self.work, 'headered.smc')
        with open(headered, 'wb') as f:
            f.write(bytes(512) + read(self.rom))
        self.reload()  # nothing open
        b.open_image(headered)
        self.assertEqual(b.find('#console').get_attribute('data-status'), '65')
        self.assertEqual(b.find('#console').text, 'ERROR: Header detected, please remove first 512 bytes of headered.smc')
        self.assertEqual(b.status(), 'headered.smc not opened: ERROR: Header detected, please remove first 512 bytes of headered.smc')
        self.assertEqual(b.find('#status').get_attribute('data-tone'), 'error')
        self.assertEqual(len(b.all('#grid .cell')), 0, 'nothing else is shown')
        button = b.find('#open-headerless')
        self.assertTrue(button.is_displayed())
        self.assertEqual(button.text, 'Open headered.smc without its first 512 bytes')
        b.after_action(button.click, 'the open without the header')
        self.assertEqual(b.js('return document.body.dataset.opened'), 'headered.smc')
        self.assertIn('headered.smc opened without its first 512 bytes (a copier header): 155 portraits', b.status())
        self.assertIn('The downloads are of the image without those 512 bytes.', b.status())
        self.assertFalse(button.is_displayed())
        b.drop([('05.png', self.fixtures['edit05'])])
        name, rom = b.download('#download-rom')
        self.assertEqual(name, 'headered.smc')
        self.assertSameBytes(rom, read(os.path.join(self.expected_image([('05.png', self.fixtures['edit05'])]), 'rom_name.sfc')),
                             'the edited image, without the header')
        self.assertIn('without the copier header', b.status())

    def test_08_screenshots_at_both_widths(self):
        os.makedirs(SCREENSHOTS, exist_ok=True)
        self.open_sample()
        self.browser.find('[data-slot="0A"]').click()
        self.browser.driver.save_screenshot(os.path.join(SCREENSHOTS, 'wide-1280x800.png'))
        narrow = Browser(390, 844)
        try:
            narrow.open_image(self.rom)
            narrow.find('[data-slot="02"]').click()
            self.assertLessEqual(narrow.js('return document.documentElement.scrollWidth'), 390, 'no sideways scrolling')
            narrow.driver.save_screenshot(os.path.join(SCREENSHOTS, 'narrow-390.png'))
        finally:
            narrow.quit()

    def test_09_drops_and_picks_never_lose_the_edits(self):
        """05 replaced first; then each drop or pick, after which 05 is still
        replaced, the image still open and the saved session still its own."""
        b = self.browser
        f = self.fixtures
        own_zip = io.BytesIO()
        with zipfile.ZipFile(own_zip, 'w') as z:
            z.writestr('portraits/', b'')  # the folder's own entry
            z.writestr('portraits/0C.png', f['edit0C'])
            z.writestr('portraits/readme.txt', b'made by hand')
        folder_zip = io.BytesIO()
        with zipfile.ZipFile(folder_zip, 'w') as z:
            z.writestr('portraits/', b'')
            z.writestr('portraits/0C.png', f['edit0C'])
        other = os.path.join(self.work, 'other.sfc')
        shutil.copy(self.rom, other)
        misnamed = os.path.join(self.work, 'portrait-05-edited.png')
        with open(misnamed, 'wb') as out:
            out.write(f['edit0C'])
        headered = bytes(512) + read(self.rom)
        cases = [
            # what, how (a drop of (name, bytes), on a cell or not, or a picker and a path), the status line or words in it, states after
            ('a misnamed PNG dropped', [('portrait-05-edited.png', f['edit0C'])],
             'portrait-05-edited.png: its name is no slot', {'0C': 'rom'}),
            ('a misnamed PNG chosen as the ROM image', ('#rom-file', misnamed),
             'portrait-05-edited.png: its name is no slot', {'0C': 'rom'}),
            ("a browser's name for a second download", [('0C (1).png', f['edit0C'])], '0C (1).png replaced slot 0C', {'0C': 'replaced'}),
            ("another browser's name for it", [('0C-1.png', f['edit0C'])], '0C-1.png replaced slot 0C', {'0C': 'replaced'}),
            ("a file manager's name for a copy", [('0C - Copy.png', f['edit0C'])], '0C - Copy.png replaced slot 0C', {'0C': 'replaced'}),
            ('a zip of portraits with a stray file', [('mine.zip', own_zip.getvalue())], '0C.png replaced slot 0C', {'0C': 'replaced'}),
            ('a zip with its folder entry', [('folder.zip', folder_zip.getvalue())], '=0C.png replaced slot 0C', {'0C': 'replaced'}),
            ('a file beside a portrait', [('Thumbs.db', b'\0' * 64), ('0C.png', f['edit0C'])],
             'Thumbs.db not opened: ERROR: Thumbs.db is too short to be a ROM image', {'0C': 'replaced'}),
            ('no slot of that number', [('AA.png', f['edit0C'])], 'AA.png: no slot AA', {'0C': 'rom'}),
            ('a file for its slot beside one its name places nowhere', [('0C.png', f['edit0C']), ('portrait.png', f['edit0C'])],
             '\n1 replaced, 1 not placed\n0C.png replaced slot 0C', {'0C': 'replaced'}),
            ('a stray text file', [('notes.txt', b'some notes\n')],
             "=notes.txt not opened: ERROR: notes.txt is too short to be a ROM image of Torvane TE (U): 11 bytes, where the image is 3145728 "
             'rom_name.sfc is still open, as it was.', {'0C': 'rom'}),
            ('an empty file', [('empty', b'')], 'empty not opened: ERROR: empty is too short', {'0C': 'rom'}),
            ('a picture of the image\'s size', [('photo.bin', b'GIF89a' + bytes(3145722))],
             '=photo.bin not opened: ERROR: photo.bin seems to be a GIF picture, not a ROM image of Torvane TE (U) '
             'rom_name.sfc is still open, as it was.', {'0C': 'rom'}),
            ('a headered image', [('headered.smc', headered)], 'headered.smc not opened: ERROR: Header detected', {'0C': 'rom'}),
            ('a photo dropped on its cell', ([('0D.jpg', b'\xff\xd8\xff\xe0 not much of a photo')], '[data-slot="0D"] .label'),
             '=0D.jpg: a picture for slot 0D, to fit in the view that opens.', {'0D': 'rom'}),
            ('another image dropped, and kept out', [('other.sfc', read(other))], 'other.sfc not opened', {'0C': 'rom'}),
            ('another image chosen, and kept out', ('#rom-file', other), 'other.sfc not opened', {'0C': 'rom'}),
            ('a file the browser cannot read', '0C.png', 'Cannot read 0C.png: the file could not be read. Nothing was changed.',
             {'0C': 'rom'}),
        ]
        for what, how, words, states in cases:
            with self.subTest(what):
                self.open_sample()
                b.drop([('05.png', f['edit05'])])
                self.assertEqual(b.state('05'), 'replaced')
                b.js('return new Promise((r) => setTimeout(r, 300))')
                self.assertEqual(self.kept_session(), ['rom_name.sfc', 1])
                before = b.actions()
                asked = False
                if isinstance(how, list):
                    b.drop_now(how)
                elif isinstance(how, str):  # a file whose reading fails, as a 2.4 GB one does
                    b.js('''
                        const file = new File([new Uint8Array(16)], arguments[0]);
                        file.arrayBuffer = () => Promise.reject(new DOMException('the file could not be read', 'NotReadableError'));
                        const drop = new Event('drop', { bubbles: true, cancelable: true });
                        Object.defineProperty(drop, 'dataTransfer', { value: { files: [file] } });
                        document.body.dispatchEvent(drop);''', how)
                elif isinstance(how[0], list):
                    b.drop_now(how[0], how[1])
                else:
                    b.find(how[0]).send_keys(how[1])
                b.wait_for(lambda: b.actions() > before or b.dialog_open(), what)
                if b.dialog_open():
                    asked = True
                    text = b.find('#confirm-text').text
                    self.assertIn('1 replaced portrait (05)', text, 'the question names what would be lost')
                    name, saved = b.download('#confirm-download-rom')
                    self.assertEqual(name, 'rom_name.sfc', 'and offers the downloads')
                    self.assertSameBytes(saved, read(os.path.join(self.expected_image([('05.png', f['edit05'])]), 'rom_name.sfc')),
                                         'the edited image, from the question')
                    self.assertTrue(b.dialog_open(), 'still asking')
                    b.find('#confirm-keep').click()
                    b.wait_for(lambda: b.actions() > before, what)
                self.assertEqual(asked, 'another image' in what, 'a question only for an image the tool accepts')
                if words.startswith('='):
                    self.assertEqual(b.status(), words[1:])
                else:
                    self.assertIn(words, b.status())
                self.assertNotIn('readme', b.status().replace('portraits/readme.txt: not a portrait file', ''))
                self.assertEqual(b.state('05'), 'replaced', 'the edit is still there')
                self.assertEqual(b.js('return document.body.dataset.opened'), 'rom_name.sfc')
                self.assertEqual(len(b.all('#grid .cell')), 170)
                for slot, state in states.items():
                    self.assertEqual(b.state(slot), state)
                b.js('return new Promise((r) => setTimeout(r, 300))')
                self.assertEqual(self.kept_session()[0], 'rom_name.sfc', 'the saved session is still this one')
                if b.js('const v = document.getElementById("fit-view"); return !!(v && v.open)'):  # the photo's fit view
                    b.wait_for(lambda: b.js('return document.getElementById("fit-view").dataset.state') == 'refused', what)
                    b.after_action(lambda: b.find('#fit-cancel').click(), 'the fit view to close')
                    self.assertEqual(b.state('0D'), 'rom')
        # The edits are still in the image: the last case's, as the console program makes them.
        self.assertDownloadsAreTheImage(self.expected_image([('05.png', f['edit05'])]))

    def test_10_each_answer_to_the_question(self):
        """Another image chosen while 05 is replaced: each way of answering
        the question, and what is open afterwards; with no replacement, no
        question at all."""
        b = self.browser
        f = self.fixtures
        other = os.path.join(self.work, 'other.sfc')
        shutil.copy(self.rom, other)
        warns = 'const e = new Event("beforeunload", { cancelable: true }); dispatchEvent(e); return e.defaultPrevented'
        cases = [
            # what, the answer (None: no question), the image open afterwards, 05's state, words in the status line
            ('keep working on this one', lambda: b.find('#confirm-keep').click(), 'rom_name.sfc', 'replaced', 'other.sfc not opened'),
            ('Escape', lambda: b.driver.switch_to.active_element.send_keys(Keys.ESCAPE), 'rom_name.sfc', 'replaced',
             'other.sfc not opened'),
            ('open it and lose them', lambda: b.find('#confirm-yes').click(), 'other.sfc', 'rom', 'other.sfc opened'),
            ('no replacement: opened at once', None, 'other.sfc', 'rom', 'other.sfc opened'),
        ]
        for what, answer, open_after, state, words in cases:
            with self.subTest(what):
                self.open_sample()
                if answer:
                    b.drop([('05.png', f['edit05'])])
                before = b.actions()
                b.find('#rom-file').send_keys(other)
                b.wait_for(lambda: b.actions() > before or b.dialog_open(), 'the question or the open')
                if answer:
                    self.assertTrue(b.dialog_open())
                    answer()
                    b.wait_for(lambda: b.actions() > before, what)
                self.assertFalse(b.dialog_open())
                self.assertEqual(b.js('return document.body.dataset.opened'), open_after)
                self.assertEqual(b.state('05'), state)
                self.assertIn(words, b.status())
                self.assertEqual(b.js(warns), state == 'replaced', 'closing warns while the replacement is unsaved')

    def test_11_a_reload_offers_the_saved_state(self):
        b = self.browser
        f = self.fixtures
        self.open_sample()
        b.drop([('05.png', f['edit05']), ('06.png', f['bad'])])
        warns = 'const e = new Event("beforeunload", { cancelable: true }); dispatchEvent(e); return e.defaultPrevented'
        self.assertTrue(b.js(warns), 'closing with unsaved replacements warns')
        b.download('#download-ips')
        self.assertFalse(b.js(warns), 'not once they are saved, as an IPS patch')
        b.drop([('0A.png', f['edit0A'])])
        self.assertTrue(b.js(warns))
        b.download('#download-bps')
        self.assertFalse(b.js(warns), 'nor as a BPS patch')
        self.reload()
        b.wait_for(lambda: b.find('#resume').is_displayed(), 'the offer to resume')
        text = b.find('#resume-text').text
        self.assertRegex(text, r'^Last time \(.*\d.*\): rom_name\.sfc, 2 replaced slots\. Resume where you left off\?$')
        b.after_action(lambda: b.find('#resume-yes').click(), 'the resume')
        self.assertEqual(b.js('return document.body.dataset.opened'), 'rom_name.sfc')
        self.assertEqual([b.state(s) for s in ('05', '06', '0A')], ['replaced', 'refused', 'replaced'])
        self.assertIn('has 33 colours', b.find('[data-slot="06"] .note').get_attribute('textContent'))
        folder = self.expected_image([('05.png', f['edit05']), ('0A.png', f['edit0A'])])
        self.assertDownloadsAreTheImage(folder)
        _, _, pixels = b.canvas_pixels('05')
        self.assertEqual(pixels, picture_of(read(os.path.join(folder, 'portraits', '05.png')))[1], 'the edited portrait')
        b.find('#show-before').click()
        _, _, before = b.canvas_pixels('05')
        self.assertEqual(before, picture_of(self.native_file('portraits/05.png'))[1], 'and as opened')
        # Its palette and place as opened, not the edit's.
        _, opened = native(['/display', '/slots', 'rom_name.sfc'], self.native_dir)
        words = next(l for l in opened.splitlines() if l.startswith('05 ')).split()
        b.find('[data-slot="05"]').click()
        self.assertEqual([li.text.split()[1] for li in b.all('#palette li')], [w.split(':')[0] for w in words[3:]])
        self.assertEqual(b.find('[data-slot="05"] .where').text, '0x' + words[2])
        self.assertIn('ROM file offset 0x' + words[2], b.find('#detail-where').text)
        b.find('#show-before').click()
        self.assertNotEqual([li.text.split()[1] for li in b.all('#palette li')], [w.split(':')[0] for w in words[3:]],
                            'the edited palette differs')
        # Another reload, and an image opened with the picker while the offer is shown: the offer goes.
        self.reload()
        b.wait_for(lambda: b.find('#resume').is_displayed(), 'the offer to resume')
        b.open_image(self.rom)
        self.assertFalse(b.find('#resume').is_displayed(), 'the offer is gone')

    def test_12_starting_afresh_forgets_the_session(self):
        b = self.browser
        self.open_sample()
        b.drop([('05.png', self.fixtures['edit05'])])
        self.reload()
        self.assertEqual(self.kept_session(), ['rom_name.sfc', 1])
        b.wait_for(lambda: b.find('#resume').is_displayed(), 'the offer to resume')
        b.find('#resume-no').click()
        self.assertFalse(b.find('#resume').is_displayed())
        self.assertIsNone(self.kept_session(), 'nothing kept')
        self.assertIsNone(b.js('return document.body.dataset.opened'))
        self.reload()
        self.assertIsNone(self.kept_session())  # answered after the page's own question
        self.assertFalse(b.find('#resume').is_displayed(), 'no offer after starting afresh')
        self.assertIsNone(b.js('return document.body.dataset.opened'))
        self.assertEqual(b.all('#grid .cell'), [])

    def test_13_one_state_per_slot(self):
        """Batches of files in order: each slot's state and note, and the image
        and both patches the console program's for the files that count."""
        f = self.fixtures
        b = self.browser
        cases = [
            # what, batches of (name, fixture), states after, notes' words, the files that count
            ('a refused file, then an accepted one', [[('06.png', 'bad')], [('06.png', 'edit06')]],
             {'06': 'replaced'}, {'06': '06.png: inserted'}, [('06.png', 'edit06')]),
            ('an accepted file, then a refused one', [[('05.png', 'edit05')], [('05.png', 'bad')]],
             {'05': 'replaced'}, {'05': '05.png inserted; 05.png, given later, refused'}, [('05.png', 'edit05')]),
            ('BMP and PNG together', [[('0B.bmp', 'bmp0B'), ('05.png', 'edit05')]],
             {'0B': 'replaced', '05': 'replaced'}, {}, [('0B.bmp', 'bmp0B'), ('05.png', 'edit05')]),
            ('two edited BMPs', [[('0A.bmp', 'bmp0A'), ('0B.bmp', 'bmp0B')]],
             {'0A': 'replaced', '0B': 'replaced'}, {}, [('0A.bmp', 'bmp0A'), ('0B.bmp', 'bmp0B')]),
            ('a BMP with a new colour, another BMP, then a PNG for the first slot',
             [[('05.bmp', 'bmp05entry20'), ('0B.bmp', 'bmp0B'), ('05.png', 'own05')]],
             {'05': 'replaced', '0B': 'replaced'}, {'05': '05.png: inserted'}, [('0B.bmp', 'bmp0B'), ('05.png', 'own05')]),
            ('two files for a slot in a batch, the later refused', [[('0A.png', 'edit0A'), ('0a.png', 'bad')]],
             {'0A': 'replaced'}, {'0A': 'refused'}, [('0A.png', 'edit0A')]),
            ('two files for a slot in a batch, both accepted', [[('0A.png', 'edit0A'), ('0A.bmp', 'bmp0A')]],
             {'0A': 'replaced'}, {'0A': '0A.bmp: inserted'}, [('0A.bmp', 'bmp0A')]),
            ('a BMP, then a PNG for the same slot a batch later', [[('0A.bmp', 'bmp0A')], [('0A.png', 'edit0A')]],
             {'0A': 'replaced'}, {}, [('0A.png', 'edit0A')]),
            ('a BMP, then a PNG for the same slot, beside another BMP', [[('0A.bmp', 'bmp0A'), ('0B.bmp', 'bmp0B'), ('0A.png', 'edit0A')]],
             {'0A': 'replaced', '0B': 'replaced'}, {'0A': '0A.png: inserted'}, [('0B.bmp', 'bmp0B'), ('0A.png', 'edit0A')]),
        ]
        for what, batches, states, notes, counting in cases:
            with self.subTest(what):
                self.open_sample()
                for batch in batches:
                    b.drop([(name, f[key]) for name, key in batch])
                    if [key for _, key in batch] == ['bad']:  # a lone file of too many colours: the fit view opens on it
                        b.wait_for(lambda: b.js('const v = document.getElementById("fit-view"); '
                                                'return !!(v && v.open && v.dataset.state === "shown")'), 'the fit view')
                        b.after_action(lambda: b.find('#fit-cancel').click(), 'the fit view to close')
                for slot, state in states.items():
                    self.assertEqual(b.state(slot), state)
                for slot, words in notes.items():
                    self.assertIn(words, b.find(f'[data-slot="{slot}"] .note').get_attribute('textContent'))
                files = [(name.upper().replace('.PNG', '.png').replace('.BMP', '.bmp'), f[key]) for name, key in counting]
                folder = self.expected_image(files)
                pngs = files if all(n.endswith('.png') for n, _ in files) and len(batches) == 1 else None
                self.assertDownloadsAreTheImage(folder, pngs, zips=True)
                for slot in states:
                    _, _, pixels = b.canvas_pixels(slot)
                    self.assertEqual(pixels, picture_of(read(os.path.join(folder, 'portraits', f'{slot}.png')))[1],
                                     f'cell {slot} shows the edited image')

    def test_14_a_folder_of_files_in_one_drop(self):
        """Every slot's file at once, as files and as a zip: the summary, only
        what needs the user listed, every cell as the image holds it; and the
        page's own zip dropped back changes nothing."""
        b = self.browser
        slots = self.rom_slots()
        edited, unchanged, refused = slots[:150], slots[150:154], slots[154:]
        files = self.sample_files(edited, unchanged, refused)
        self.assertEqual(len(files), 170)
        as_zip = io.BytesIO()
        with zipfile.ZipFile(as_zip, 'w') as z:
            for name, data in files:
                z.writestr(f'portraits/{name}', data)
        folder = self.expected_image([(n, d) for n, d in files if n[:2] in edited])
        summary = '150 replaced, 4 unchanged, 15 work-RAM slots skipped, 1 refused'
        refusal = (f'{refused[0]}.png refused for slot {refused[0]}: ERROR: portraits/{refused[0]}.png has 33 colours; '
                   'a portrait holds 32: reduce it to 32 and save it again, or let tvn /fit PICTURE NN choose them')
        for what, drop in (('files', files), ('a zip', [('portraits.zip', as_zip.getvalue())])):
            with self.subTest(what):
                self.open_sample()
                b.drop(drop)
                self.assertEqual(b.status(), f'{summary}\n{refusal}')
                self.assertEqual(b.find('#status').get_attribute('data-tone'), 'error')
                tones = b.js('return [...document.querySelectorAll("#status span")]'
                             '.map((s) => [s.dataset.tone, getComputedStyle(s).color])')
                self.assertEqual([tone for tone, _ in tones], ['ok', 'error'], 'the refusal alone in the error colour')
                self.assertNotEqual(tones[0][1], tones[1][1])
                states = b.js('return Object.fromEntries([...document.querySelectorAll("#grid .cell")]'
                              '.map((c) => [c.dataset.slot, c.dataset.state]))')
                self.assertEqual({s for s in edited if states[s] != 'replaced'}, set())
                self.assertEqual({s for s in unchanged if states[s] != 'unchanged'}, set())
                self.assertEqual(states[refused[0]], 'refused')
                self.assertEqual({s for s in self.work_ram_slots() if states[s] != 'ram'}, set())
                for slot in (edited[0], edited[77], edited[-1]):
                    _, _, pixels = b.canvas_pixels(slot)
                    self.assertEqual(pixels, picture_of(read(os.path.join(folder, 'portraits', f'{slot}.png')))[1], slot)
                name, rom = b.download('#download-rom')
                self.assertSameBytes(rom, read(os.path.join(folder, 'rom_name.sfc')), 'the edited image')
        # The page's own zip of the portraits as opened, dropped back.
        self.open_sample()
        _, own = b.download('#download-zip-png')
        b.drop([('portraits-png.zip', own)])
        self.assertEqual(b.status(), '155 unchanged')
        self.assertEqual(len(b.all('#grid .cell[data-state="unchanged"]')), 155)
        self.assertEqual(len(b.all('#grid .cell[data-state="replaced"]')), 0)
        _, rom = b.download('#download-rom')
        self.assertSameBytes(rom, read(self.rom), 'the image as opened')

    def test_15_a_failed_download_offers_nothing(self):
        b = self.browser
        cases = [
            ('rom.bps', '#download-bps', 'Cannot create patch file rom.bps'),
            ('rom.ips', '#download-ips', 'Cannot create patch file rom.ips'),
        ]
        for image, control, words in cases:
            with self.subTest(image):
                folder = tempfile.mkdtemp(prefix='failing-', dir=self.work)
                # A patch made for another image first: it is never handed over for this one.
                shutil.copy(self.rom, os.path.join(folder, 'B.sfc'))
                b.open_image(os.path.join(folder, 'B.sfc'))
                self.assertEqual(b.download(control)[0], 'B.' + control[-3:])
                path = os.path.join(folder, image)
                shutil.copy(self.rom, path)
                b.open_image(path)
                self.assertEqual(b.js('return document.body.dataset.opened'), image)
                for name in os.listdir(b.downloads):
                    os.remove(os.path.join(b.downloads, name))
                b.after_action(lambda: b.find(control).click(), 'the download')
                time.sleep(1)
                self.assertEqual(b.saved(), [], 'no file handed over')
                self.assertIn('no file made', b.status())
                self.assertIn(words, b.status())
                self.assertEqual(b.js('return arguments[0].getAttribute("href")', b.find(control)), '#')
        # An image named ".bps": its patch is a patch, not the image.
        folder = tempfile.mkdtemp(prefix='dot-bps-', dir=self.work)
        shutil.copy(self.rom, os.path.join(folder, '.bps'))
        b.open_image(os.path.join(folder, '.bps'))
        b.drop([('05.png', self.fixtures['edit05'])])
        name, patch = b.download('#download-bps')
        self.assertEqual(patch[:4], b'BPS1', f'{name} is a patch')
        self.assertSameBytes(apply_bps(read(self.rom), patch),
                             read(os.path.join(self.expected_image([('05.png', self.fixtures['edit05'])]), 'rom_name.sfc')),
                             'the patch applied to the image as opened')

    def test_16_the_keyboard_at_the_grids_edges(self):
        b = self.browser
        self.open_sample()
        across = b.js('const cells = [...document.querySelectorAll("#grid .cell")];'
                      'return cells.findIndex(c => c.offsetTop !== cells[0].offsetTop)')
        last_row = (170 - 1) // across * across
        cases = [
            ('00', Keys.ARROW_LEFT, '00'), ('00', Keys.ARROW_UP, '00'), ('A9', Keys.ARROW_RIGHT, 'A9'),
            ('A9', Keys.ARROW_DOWN, 'A9'), (f'{last_row:02X}', Keys.ARROW_DOWN, f'{last_row:02X}'),
            (f'{across - 1:02X}', Keys.ARROW_RIGHT, f'{across:02X}'), (f'{across:02X}', Keys.ARROW_UP, '00'),
            ('50', Keys.HOME, '00'), ('50', Keys.END, 'A9'),
        ]
        for start, key, expected in cases:
            with self.subTest(start=start, key=key):
                b.js('document.querySelector(`[data-slot="${arguments[0]}"]`).focus()', start)
                b.driver.switch_to.active_element.send_keys(key)
                self.assertEqual(b.js('return document.activeElement.dataset.slot'), expected)
                self.assertEqual(len(b.all('#grid .cell[tabindex="0"]')), 1, 'one cell in the tab order')
        b.driver.switch_to.active_element.send_keys(Keys.SPACE)
        self.assertEqual(b.find('[data-slot="A9"]').get_attribute('aria-selected'), 'true')
        b.driver.switch_to.active_element.send_keys(Keys.ESCAPE)
        self.assertEqual(b.find('[data-slot="A9"]').get_attribute('aria-selected'), 'false')
        self.assertEqual(b.find('#detail-title').text, 'No slot selected')

    def test_17_where_a_dropped_file_goes(self):
        """A file named for a slot goes there wherever it is dropped; the cell
        places a file of another name; the detail's control places any file."""
        b = self.browser
        f = self.fixtures
        picked = os.path.join(self.work, '06.png')
        with open(picked, 'wb') as out:
            out.write(f['edit05'])
        cases = [
            # what, files, the cell dropped on (None: the page; a slot for its "Replace with a file"), states, status
            ('a named file on another cell', [('05.png', f['edit05'])], '13', {'05': 'replaced', '13': 'rom'},
             '05.png replaced slot 05, as its name says'),
            ('two named files on a third cell', [('05.png', f['edit05']), ('06.png', f['edit06'])], '0A',
             {'05': 'replaced', '06': 'replaced', '0A': 'rom'},
             '2 replaced\n05.png replaced slot 05, as its name says\n06.png replaced slot 06, as its name says'),
            ('a file of another name on a cell', [('my edit.png', f['edit05'])], '05', {'05': 'replaced'}, 'my edit.png replaced slot 05'),
            ('a file of another name on the page', [('my edit.png', f['edit05'])], None, {'05': 'rom'},
             'my edit.png: its name is no slot'),
            ('a file for a work-RAM slot', [('07.png', f['edit05'])], None, {'07': 'ram'},
             '07.png not inserted: slot 07 is not in the image: Cannot insert compressed portrait 0x07'),
            ("another slot's file chosen in a slot's detail", ('05', picked), None, {'05': 'replaced', '06': 'rom'},
             '06.png replaced slot 05'),
        ]
        for what, files, cell, states, words in cases:
            with self.subTest(what):
                self.open_sample()
                if isinstance(files, tuple):
                    b.find(f'[data-slot="{files[0]}"]').click()
                    b.after_action(lambda: b.find('#detail-file').send_keys(files[1]), what)
                else:
                    b.drop(files, f'[data-slot="{cell}"] .label' if cell else 'body')
                for slot, state in states.items():
                    self.assertEqual(b.state(slot), state, slot)
                self.assertIn(words, b.status())
        self.assertEqual(b.find('#status').get_attribute('aria-live'), 'polite')
        # A work-RAM slot: no picture, no portrait downloads, no replacing.
        self.open_sample()
        b.find('[data-slot="07"]').click()
        self.assertFalse(b.find('#detail-picture').is_displayed(), 'no empty black picture')
        self.assertFalse(b.find('#download-png').is_displayed())
        self.assertFalse(b.find('#detail-file').is_displayed())
        self.assertIn('in work RAM', b.find('#detail-where').text)
        b.drop([('07.png', f['edit05'])])
        self.assertEqual(b.find('#status').get_attribute('aria-live'), 'assertive')
        # Slots past the end of a short image.
        short = os.path.join(self.work, 'short.sfc')
        with open(short, 'wb') as out:
            out.write(read(self.rom)[:0x0C0000 + 1744 * 100])
        b.open_image(short)
        self.assertIn('WARNING: short.sfc is not the expected size of 3145728 bytes', b.status(), 'the warning, on the status line')
        self.assertEqual(b.find('#status').get_attribute('data-tone'), 'warning')
        outside = b.all('#grid .cell[data-state="outside"]')
        self.assertGreater(len(outside), 0)
        outside[0].click()
        self.assertFalse(b.find('#detail-picture').is_displayed())
        self.assertFalse(b.find('#download-png').is_displayed())
        self.assertIn('past the end of the image', b.find('#detail-where').text)

    def test_18_console_output_over_64_kb(self):
        """Every slot in ROM: its listing alone is over 64 KB."""
        b = self.browser
        rom = bytearray(read(self.rom))
        table, banks = 0x8F995, 0x8FAE9
        for slot in range(170):
            if slot % 11 == 7:  # the sample's work-RAM slots share the portrait before them
                for base in (table, banks):
                    rom[base + 2 * slot:base + 2 * slot + 2] = rom[base + 2 * slot - 2:base + 2 * slot]
        folder = tempfile.mkdtemp(prefix='full-', dir=self.work)
        path = os.path.join(folder, 'rom_name.sfc')
        with open(path, 'wb') as out:
            out.write(rom)
        status, listing = native(['/display', '/slots', '/lines', 'rom_name.sfc'], folder)
        self.assertEqual(status, 0)
        self.assertGreater(len(listing), 65536)
        b.open_image(path)
        self.assertEqual(len(b.all('#grid .cell[data-state="rom"]')), 170)
        b.find('[data-slot="A9"]').click()
        words = [l for l in listing.splitlines() if l.startswith('slot\tA9\t')][0].split('\t')
        self.assertEqual([item.text.split()[1] for item in b.all('#palette li')], [w.split(':')[0] for w in words[5:]])

    def test_19_the_result_is_shown_where_the_user_looks(self):
        b = self.browser
        f = self.fixtures
        self.open_sample()
        b.js('window.scrollTo(0, 0)')
        edit = self.edited_png('A0', (248, 0, 8))
        b.drop([('A0.png', edit), ('06.png', f['bad'])])
        self.assertEqual(b.status().split('\n'), [
            '1 replaced, 1 refused', 'A0.png replaced slot A0',
            '06.png refused for slot 06: ERROR: portraits/06.png has 33 colours; a portrait holds 32: reduce it to 32 and save it again, or let tvn /fit PICTURE NN choose them'])
        in_view = 'const r = arguments[0].getBoundingClientRect(); return r.top >= 0 && r.bottom <= innerHeight'
        self.assertTrue(b.js(in_view, b.find('#status')), 'the status line stays in view')
        self.assertTrue(b.js(in_view, b.find('[data-slot="A0"]')) or b.js(in_view, b.find('[data-slot="06"]')),
                        'a changed cell is scrolled into view')
        self.assertEqual(b.find('#console').get_attribute('role'), 'log')
        self.assertEqual(b.find('#console').get_attribute('tabindex'), '0')

    def test_20_the_first_selection_moves_no_cell(self):
        b = self.browser
        self.open_sample()
        where = 'return [...document.querySelectorAll("#grid .cell")].map(c => [c.offsetLeft, c.offsetTop, c.offsetWidth, c.offsetHeight])'
        before = b.js(where)
        b.find('[data-slot="50"]').click()
        self.assertEqual(b.js(where), before)

    def test_21_as_opened_shows_the_opened_palette_and_notes(self):
        b = self.browser
        self.open_sample()
        image = Image.open(os.path.join(self.native_dir, 'portraits', '05.png')).convert('RGB')
        for y in range(56):
            for x in range(48):
                r, g, bl = image.getpixel((x, y))
                image.putpixel((x, y), (bl, r, g))  # every colour changed
        b.drop([('05.png', png_bytes(image))])
        b.find('[data-slot="05"]').click()
        edited = [li.text for li in b.all('#palette li')]
        b.find('#show-before').click()
        _, opened = native(['/display', '/slots', 'rom_name.sfc'], self.native_dir)
        words = next(l for l in opened.splitlines() if l.startswith('05 ')).split()[3:]
        self.assertEqual([li.text.split()[1] for li in b.all('#palette li')], [w.split(':')[0] for w in words])
        self.assertNotEqual([li.text for li in b.all('#palette li')], edited)
        self.assertEqual(b.find('[data-slot="05"] .note').text, '')
        self.assertEqual(b.state('05'), 'rom')
        self.assertIn('may not draw', b.all('#palette li')[0].get_attribute('title'))
        b.find('#show-before').click()
        self.assertEqual(b.state('05'), 'replaced')

    def test_22_entry_0_see_through_as_the_console_draws(self):
        b = self.browser
        self.open_sample()
        indices = list(Image.open(os.path.join(self.native_dir, 'portraits', '0A.bmp')).getdata())
        _, _, plain = b.canvas_pixels('0A')
        b.after_action(lambda: b.find('#console-view').click(), 'the console view')
        _, _, seen = b.canvas_pixels('0A')
        self.assertIn(0, indices, 'the portrait uses entry 0')
        for i, (index, was, now) in enumerate(zip(indices, plain, seen)):
            if index == 0:
                x, y = i % 48, i // 48
                shade = 0x9A if ((x >> 2) + (y >> 2)) & 1 else 0x5F
                self.assertEqual(now, (shade, shade, shade), f'entry 0 at {x},{y}: the checkerboard')
            else:
                self.assertEqual(now, was, 'every other entry as it was')
        b.find('[data-slot="0A"]').click()
        self.assertIn('entry 0 see-through', b.find('#detail-picture').get_attribute('aria-label'))
        detail = b.js('''const c = document.getElementById('detail-picture');
            const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
            return Array.from({ length: 56 * 48 }, (_, i) => [d[4 * (6 * (i % 48) + 288 * 6 * Math.floor(i / 48))],
                d[4 * (6 * (i % 48) + 288 * 6 * Math.floor(i / 48)) + 1], d[4 * (6 * (i % 48) + 288 * 6 * Math.floor(i / 48)) + 2]])''')
        self.assertEqual([tuple(p) for p in detail], seen, 'the detail, six times as large, the same')
        os.makedirs(SCREENSHOTS, exist_ok=True)
        b.driver.save_screenshot(os.path.join(SCREENSHOTS, 'console-view-1280.png'))
        b.after_action(lambda: b.find('#console-view').click(), 'the plain view')
        _, _, again = b.canvas_pixels('0A')
        self.assertEqual(again, plain)

    def test_23_no_accessibility_violation_in_any_state(self):
        f = self.fixtures
        headered = bytes(512) + read(self.rom)
        for width, height in ((1280, 800), (390, 844)):
            b = Browser(width, height)
            try:
                def check(state):
                    with self.subTest(width=width, state=state):
                        self.assertEqual(b.axe_violations(), [])
                        os.makedirs(SCREENSHOTS, exist_ok=True)
                        b.driver.save_screenshot(os.path.join(SCREENSHOTS, f'{state}-{width}.png'))
                check('before')
                self.assertEqual([a.is_displayed() for a in b.all('nav.downloads a')], [False] * 6,
                                 'no download before an image is open')
                b.drop([('headered.smc', headered)])
                check('headered')
                b.open_image(self.rom)
                check('opened')
                b.find('[data-slot="02"]').click()
                check('selected')
                if width < 700:
                    b.find('#detail-close').click()
                b.find('[data-slot="07"]').click()
                check('selected-ram')
                b.drop([('02.png', f['edit05'])])
                check('replaced')
                b.drop([('03.png', self.native_file('portraits/03.png'))])
                check('unchanged')
                b.drop([('02.png', f['bad']), ('04.png', f['bad'])])
                check('refused')
                b.after_action(lambda: b.find('#console-view').click(), 'the console view')
                check('console-view')
                b.download('#download-bps')
                check('patch')
                other = os.path.join(self.work, 'other.sfc')
                shutil.copy(self.rom, other)
                b.find('#rom-file').send_keys(other)
                b.wait_for(b.dialog_open, 'the question')
                check('asking')
                b.find('#confirm-keep').click()
                self.reload(b)
                b.wait_for(lambda: b.find('#resume').is_displayed(), 'the offer to resume')
                check('resume-offer')
            finally:
                b.quit()

    def test_24_no_long_task_on_the_main_thread(self):
        """What the page's script does on its main thread while an image
        opens, a folder of files is replaced, files are saved and the view
        changes, counted in each task (which a loaded machine does not
        change, as it does the task's time): no task draws more portraits
        than lie in sight and near it (twice each in the console's view,
        through the picture with entry 0 marked), reads or writes the
        pixels of more, or makes more elements than the grid and the
        detail hold."""
        b = Browser(1280, 800, trace=True, count_work=True)
        try:
            b.mark('tvn-test-start')  # after the page's start
            b.open_image(self.rom)
            # The cells in sight and within the page's margin of it (300 px above and below).
            across, pitch, height, elements = b.js('''const cells = [...document.querySelectorAll("#grid .cell")];
                const across = cells.findIndex((c) => c.offsetTop !== cells[0].offsetTop);
                return [across, cells[across].offsetTop - cells[0].offsetTop, innerHeight,
                        document.querySelectorAll("#grid *").length + document.querySelectorAll("#detail *").length]''')
            near = across * (-(-(height + 600) // pitch) + 1)
            b.wait_for(lambda: b.js('return document.body.dataset.warm') is not None, 'the warm-up', 120)
            slots = self.rom_slots()
            b.drop(self.sample_files(slots[:150], slots[150:154], slots[154:]))
            b.drop([('05.png', self.fixtures['edit05']), ('06.png', self.fixtures['bad'])])
            b.find('[data-slot="05"]').click()
            b.download('#download-rom')
            b.download('#download-zip-png')
            b.after_action(lambda: b.find('#console-view').click(), 'the console view')
            b.after_action(lambda: b.find('#show-before').click(), 'the portraits as opened')
            time.sleep(0.2)
            b.mark('tvn-test-end')
            work = b.main_thread_work('tvn-test-start', 'tvn-test-end')
            self.assertGreater(sum(w['draw'] for w in work), 155, 'the trace holds the page\'s work')
            most = {kind: max(w[kind] for w in work) for kind in ('draw', 'pixels', 'element')}
            self.assertLess(near, 155, 'fewer cells near the sight than the image holds')
            self.assertLessEqual(most['draw'], 2 * (near + 1), f'portraits drawn in one task, {near} cells in sight and near it')
            self.assertLessEqual(most['pixels'], 2 * (near + 1), 'pictures whose pixels one task reads or writes')
            self.assertLessEqual(most['element'], elements + 64, f'elements one task makes, {elements} in the grid and detail')
            longest = max(b.main_thread_tasks('tvn-test-start', 'tvn-test-end'))
            print(f'\n  the longest main-thread task: {longest:.1f} ms of processor time (not checked: load stretches it)',
                  file=sys.stderr)
        finally:
            b.quit()

    def test_25_nothing_opens_before_a_rom_image_but_with_one(self):
        b = Browser(390, 844)
        try:
            b.drop([('05.png', self.fixtures['edit05'])])
            self.assertIn('no ROM image open: open the ROM image first', b.status())
            self.assertIsNone(b.js('return document.body.dataset.opened'))
            self.assertEqual(b.all('#grid .cell'), [])
            # The image dropped with its portraits: it opens, then takes them.
            b.drop([('05.png', self.fixtures['edit05']), ('rom_name.sfc', read(self.rom)), ('06.png', self.fixtures['bad'])])
            self.assertEqual(b.js('return document.body.dataset.opened'), 'rom_name.sfc')
            self.assertEqual([b.state('05'), b.state('06')], ['replaced', 'refused'])
            self.assertEqual(b.status().split('\n')[:3], ['rom_name.sfc opened: 155 portraits in the image', '1 replaced, 1 refused',
                                                          '05.png replaced slot 05'])
            self.assertSameBytes(b.download('#download-rom')[1],
                                 read(os.path.join(self.expected_image([('05.png', self.fixtures['edit05'])]), 'rom_name.sfc')),
                                 'the image with the portraits given with it')
        finally:
            b.quit()

    def test_26_the_detail_in_view_and_covering_nothing(self):
        in_view = ('const d = document.getElementById("detail").getBoundingClientRect();'
                   'const s = document.getElementById("status-bar").getBoundingClientRect();'
                   'return [d.top >= 0, d.bottom <= s.top + 0.5, d.bottom - d.top]')
        for width, height, cells in ((390, 844, ('02', '50', 'A8')), (1280, 800, ('0A', '95'))):
            b = Browser(width, height)
            try:
                b.open_image(self.rom)
                for slot in cells:
                    with self.subTest(width=width, slot=slot):
                        cell = b.find(f'[data-slot="{slot}"]')
                        cell.click()
                        b.js('return new Promise((r) => requestAnimationFrame(() => setTimeout(r, 50)))')
                        top, clear, tall = b.js(in_view)
                        self.assertTrue(top and clear, f'the detail ({tall} px) in view and clear of the status bar')
                        if width < 700:
                            detail, box = b.js('return [document.getElementById("detail").getBoundingClientRect().toJSON(),'
                                               ' arguments[0].getBoundingClientRect().toJSON()]', cell)
                            self.assertTrue(0 <= detail['top'] - box['bottom'] <= 12, 'just below the selected cell')
                            under = b.js('''const d = document.getElementById("detail").getBoundingClientRect();
                                return [...document.querySelectorAll("#grid .cell")].filter((c) => {
                                  const r = c.getBoundingClientRect();
                                  return r.bottom > d.top + 1 && r.top < d.bottom - 1; }).map((c) => c.dataset.slot)''')
                            self.assertEqual(under, [], 'no cell under the detail')
                            b.driver.save_screenshot(os.path.join(SCREENSHOTS, f'narrow-detail-{slot}-390.png'))
                        else:
                            self.assertIn('Entry 00', b.find('#entry-zero').text)
                            b.driver.save_screenshot(os.path.join(SCREENSHOTS, f'wide-detail-{slot}-1280.png'))
                if width < 700:
                    b.find('#detail-close').click()
                    self.assertFalse(b.find('#detail').is_displayed())
                    self.assertEqual(b.js('return document.activeElement.dataset.slot'), cells[-1])
                    b.find(f'[data-slot="{cells[-1]}"]').click()
                    b.driver.switch_to.active_element.send_keys(Keys.ESCAPE)
                    self.assertFalse(b.find('#detail').is_displayed())
            finally:
                b.quit()

    def test_27_a_slots_files_after_its_edit(self):
        """05's PNG and BMP saved from the detail, then 05 replaced: the
        files saved again are the edited image's, not those made before."""
        b = self.browser
        f = self.fixtures
        self.open_sample()
        b.find('[data-slot="05"]').click()
        for control, entry in (('#download-png', 'portraits/05.png'), ('#download-bmp', 'portraits/05.bmp')):
            _, data = b.download(control)
            self.assertSameBytes(data, self.native_file(entry), entry + ' as opened')
        b.drop([('05.png', f['edit05'])])
        folder = self.expected_image([('05.png', f['edit05'])])
        status, out = native(['/dump', 'rom_name.sfc'], folder)
        self.assertEqual(status, 0, out)
        for control, entry in (('#download-png', 'portraits/05.png'), ('#download-bmp', 'portraits/05.bmp')):
            name, data = b.download(control)
            self.assertEqual(name, entry[len('portraits/'):])
            self.assertSameBytes(data, read(os.path.join(folder, entry)), entry + ' of the edited image')
            self.assertNotEqual(data, self.native_file(entry), entry + ' changed')

    def test_28_a_resume_after_many_replacements_is_the_saved_state(self):
        b = self.browser
        self.open_sample()
        edited = self.rom_slots()[:100]
        b.drop(self.sample_files(edited, work_ram=False))
        self.assertEqual(b.status(), '100 replaced')
        self.reload()
        b.wait_for(lambda: b.find('#resume').is_displayed(), 'the offer to resume')
        self.assertIn('rom_name.sfc, 100 replaced slots', b.find('#resume-text').text)
        self.assertNotIn('.png', b.find('#resume-text').text, 'the offer names no file')
        b.after_action(lambda: b.find('#resume-yes').click(), 'the resume')
        self.assertEqual(len(b.all('#grid .cell[data-state="replaced"]')), 100)
        self.assertIn('rom_name.sfc resumed: 100 replaced slots', b.status())
        folder = self.expected_image(self.sample_files(edited, work_ram=False))
        self.assertSameBytes(b.download('#download-rom')[1], read(os.path.join(folder, 'rom_name.sfc')), 'the edited image')


if __name__ == '__main__':
    result = unittest.main(exit=False, verbosity=2).result
    failed = len(result.failures) + len(result.errors)
    print(f'{result.testsRun - failed - len(result.skipped)} passed, {failed} failed, {len(result.skipped)} skipped')
    sys.exit(1 if failed or (os.environ.get('CI') and result.skipped) else 0)
