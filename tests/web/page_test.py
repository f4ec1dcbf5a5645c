"""The page (build-web/tvn.html) in a real browser, opened from disk as a user
would: headless Chromium from Debian, driven with Selenium. Every file the page
offers is compared byte for byte with what the console program writes for the
same image and the same files.

    python3 tests/web/page_test.py   (after the web and test presets)

Settings: TVN_PAGE (the page), TVN_NATIVE (the console program, build/tvn),
TVN_SAMPLE_MAKER (build/make_sample_rom), TVN_SCREENSHOTS (a folder for the
screenshots, build-web/screenshots), CHROMIUM and CHROMEDRIVER (found on PATH).
"""
import io
import os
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


class Browser:
    """One headless Chromium with the page open and downloads going to a folder."""

    def __init__(self, width, height):
        self.downloads = tempfile.mkdtemp(prefix='tvn-downloads-')
        options = Options()
        options.binary_location = program('CHROMIUM', 'chromium', 'chromium-browser')
        for argument in ('--headless=new', '--disable-gpu', '--disable-quic', '--no-first-run',
                         '--disable-background-networking', '--disable-component-update', '--disable-sync',
                         f'--window-size={width},{height}', f'--user-data-dir={tempfile.mkdtemp(prefix="tvn-profile-")}'):
            options.add_argument(argument)
        if hasattr(os, 'geteuid') and os.geteuid() == 0:
            options.add_argument('--no-sandbox')  # Chromium will not start as root without it
        options.add_experimental_option('prefs', {'download.default_directory': self.downloads,
                                                  'download.prompt_for_download': False})
        self.driver = webdriver.Chrome(service=Service(program('CHROMEDRIVER', 'chromedriver')), options=options)
        self.driver.execute_cdp_cmd('Browser.setDownloadBehavior', {'behavior': 'allow', 'downloadPath': self.downloads})
        # The viewport exactly (a window cannot be narrower than 500 pixels), a phone's when narrow.
        self.driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride', {
            'width': width, 'height': height, 'deviceScaleFactor': 1, 'mobile': width < 600})
        self.driver.set_script_timeout(60)
        self.driver.get('file://' + PAGE)
        self.wait_for(lambda: self.js('return document.body.dataset.ready') == 'true', 'the tool to start')

    def quit(self):
        self.driver.quit()
        shutil.rmtree(self.downloads, ignore_errors=True)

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

    def open_image(self, path, lose_replacements=True):
        """Opens an image with the picker; when the page asks whether to
        lose the open image's replacements, answers as told."""
        self.js('delete document.body.dataset.opened; document.getElementById("console").dataset.status = ""')
        self.find('#rom-file').send_keys(path)
        time.sleep(0.1)
        if self.dialog_open():
            self.find('#confirm-yes' if lose_replacements else '#confirm-keep').click()
            if not lose_replacements:
                return
        self.wait_for(lambda: self.js('return document.body.dataset.opened') is not None
                      or self.find('#console').get_attribute('data-status') not in ('', '0'), 'the image to open')

    def replace(self, paths):
        before = self.js('return window.tvnTimings.replace')
        self.js('window.tvnTimings.replace = undefined')
        self.find('#portrait-files').send_keys('\n'.join(paths))
        self.wait_for(lambda: self.js('return window.tvnTimings.replace') is not None, 'the replacement')
        return before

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
        """The RGB of a cell's canvas, rows top first."""
        data = self.js('''
            const canvas = document.querySelector(`[data-slot="${arguments[0]}"] canvas`);
            const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
            return [canvas.width, canvas.height, Array.from(pixels)];''', slot)
        width, height, rgba = data
        return width, height, [tuple(rgba[i:i + 3]) for i in range(0, len(rgba), 4)]


def picture_of(png_bytes):
    image = Image.open(io.BytesIO(png_bytes)).convert('RGB')
    return image.size, list(image.getdata())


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
        cls.browser = Browser(1280, 800)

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

    def test_1_the_sample_image_shows_every_slot(self):
        b = self.browser
        self.open_sample()
        self.assertEqual(len(b.all('#grid .cell')), 170)
        self.assertEqual(len(b.all('#grid .cell[data-state="rom"]')), 155)
        marked = b.all('#grid .cell[data-state="ram"]') + b.all('#grid .cell[data-state="outside"]')
        self.assertEqual(len(marked), 15)
        for cell in marked:
            self.assertIn('not in the image', cell.text)
        self.assertEqual([c.get_attribute('data-slot') for c in b.all('#grid .cell')][:3], ['00', '01', '02'])
        # Slot 0A's picture, pixel for pixel, against the console program's PNG.
        width, height, pixels = b.canvas_pixels('0A')
        size, expected = picture_of(self.native_file('portraits/0A.png'))
        self.assertEqual((width, height), size)
        self.assertEqual(pixels, expected)
        shown = b.js('const r = document.querySelector(\'[data-slot="0A"] canvas\').getBoundingClientRect();'
                     'return [r.width, r.height, getComputedStyle(document.querySelector(\'[data-slot="0A"] canvas\')).imageRendering]')
        self.assertEqual(shown, [96, 112, 'pixelated'], 'twice its size, hard edges')
        self.assertEqual(b.js("return performance.getEntriesByType('resource').length"), 0, 'no request of any kind')

    def test_2_selecting_shows_where_and_the_palette(self):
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

    def test_3_the_keyboard_moves_between_cells(self):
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

    def test_4_downloads_are_the_console_programs_files(self):
        b = self.browser
        self.open_sample()
        b.find('[data-slot="05"]').click()
        name, png = b.download('#download-png')
        self.assertEqual(name, '05.png')
        self.assertSameBytes(png, self.native_file('portraits/05.png'), '05.png')
        name, bmp = b.download('#download-bmp')
        self.assertEqual(name, '05.bmp')
        self.assertSameBytes(bmp, self.native_file('portraits/05.bmp'), '05.bmp')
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

    def test_5_replaced_portraits_and_the_edited_image(self):
        b = self.browser
        self.open_sample()
        edits = os.path.join(self.work, 'edits')
        os.makedirs(edits, exist_ok=True)
        # 05: an RGB save with a box in a new colour; 06: 33 colours.
        image = Image.open(os.path.join(self.native_dir, 'portraits', '05.png')).convert('RGB')
        for y in range(3, 9):
            for x in range(2, 11):
                image.putpixel((x, y), (248, 0, 8))
        image.save(os.path.join(edits, '05.png'))
        many = Image.new('RGB', (48, 56))
        for i in range(48 * 56):
            many.putpixel((i % 48, i // 48), (8 * (i % 33 % 32), 8 * (i % 33 // 32), 0))
        many.save(os.path.join(edits, '06.png'))
        b.replace([os.path.join(edits, '05.png'), os.path.join(edits, '06.png')])
        self.assertEqual(b.find('[data-slot="05"]').get_attribute('data-state'), 'replaced')
        self.assertEqual(b.find('[data-slot="06"]').get_attribute('data-state'), 'refused')
        self.assertEqual(b.find('[data-slot="06"] .note').text,
                         'ERROR: portraits/06.png has 33 colours; a portrait holds 32: reduce it to 32 and save it again')
        os.makedirs(SCREENSHOTS, exist_ok=True)
        b.find('[data-slot="05"]').click()
        b.driver.save_screenshot(os.path.join(SCREENSHOTS, 'replaced-1280x800.png'))
        # The console program on the same files: the dump, with 05 replaced.
        expected_dir = os.path.join(self.work, 'expected')
        shutil.rmtree(expected_dir, ignore_errors=True)
        shutil.copytree(self.native_dir, expected_dir)
        shutil.copy(os.path.join(edits, '05.png'), os.path.join(expected_dir, 'portraits', '05.png'))
        status, out = native(['/insert', '/png', 'rom_name.sfc'], expected_dir)
        self.assertEqual(status, 0, out)
        name, rom = b.download('#download-rom')
        self.assertEqual(name, 'rom_name.sfc')
        self.assertSameBytes(rom, read(os.path.join(expected_dir, 'rom_name.sfc')), 'the edited image')
        # The cell shows the portrait as the edited image holds it.
        native(['/dump', '/png', 'rom_name.sfc'], expected_dir)
        _, _, pixels = b.canvas_pixels('05')
        self.assertEqual(pixels, picture_of(read(os.path.join(expected_dir, 'portraits', '05.png')))[1])
        b.find('#show-before').click()
        _, _, before = b.canvas_pixels('05')
        self.assertEqual(before, picture_of(self.native_file('portraits/05.png'))[1], 'before, as opened')
        b.find('#show-before').click()
        # The patches: as the console program writes them for the same files.
        for control, switch in (('#download-bps', '/bps'), ('#download-ips', '/ips')):
            patch_dir = os.path.join(self.work, 'patch' + switch[1:])
            shutil.rmtree(patch_dir, ignore_errors=True)
            shutil.copytree(self.native_dir, patch_dir)
            shutil.copy(os.path.join(edits, '05.png'), os.path.join(patch_dir, 'portraits', '05.png'))
            status, out = native(['/insert', '/png', switch, 'rom_name.sfc'], patch_dir)
            self.assertEqual(status, 0, out)
            name, patch = b.download(control)
            self.assertEqual(name, 'rom_name.' + switch[1:])
            self.assertSameBytes(patch, read(os.path.join(patch_dir, name)), name)

    def test_5b_the_image_and_its_patch_agree_before_any_edit(self):
        """Bit 15 set in a colour word, which every insert clears: the image
        offered and the patch are both what the insert of the dump gives."""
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
        shutil.copy(os.path.join(folder, 'rom_name.sfc'), os.path.join(folder, 'original.sfc'))
        for args in (['/dump', '/png', 'rom_name.sfc'], ['/insert', '/png', '/bps', 'rom_name.sfc'],
                     ['/insert', '/png', 'rom_name.sfc']):
            status, out = native(args, folder)
            self.assertEqual(status, 0, out)
        name, image = b.download('#download-rom')
        self.assertSameBytes(image, read(os.path.join(folder, 'rom_name.sfc')), 'the image offered')
        self.assertNotEqual(image, bytes(rom), 'bit 15 cleared, as by the insert')
        name, patch = b.download('#download-bps')
        self.assertSameBytes(patch, read(os.path.join(folder, 'rom_name.bps')), 'the patch')

    def test_6_a_refused_image_shows_the_tools_message(self):
        b = self.browser
        headered = os.path.join(self.work, 'headered.sfc')
        with open(headered, 'wb') as f:
            f.write(bytes(512) + read(self.rom))
        b.open_image(headered)
        self.assertEqual(b.find('#console').get_attribute('data-status'), '65')
        self.assertEqual(b.find('#console').text,
                         'ERROR: Header detected, please remove first 512 bytes of headered.sfc')
        self.assertEqual(len(b.all('#grid .cell')), 0, 'nothing else is shown')

    def test_7_screenshots_at_both_widths(self):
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


if __name__ == '__main__':
    result = unittest.main(exit=False, verbosity=2).result
    failed = len(result.failures) + len(result.errors)
    print(f'{result.testsRun - failed - len(result.skipped)} passed, {failed} failed, {len(result.skipped)} skipped')
    sys.exit(1 if failed or (os.environ.get('CI') and result.skipped) else 0)
