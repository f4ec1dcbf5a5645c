"""The page's fit view in headless Chromium: a photo dropped on a slot's cell,
its crop box moved with the keys and dragged, its background picked, then
"Use it"; the edited image offered equals the console program's for the same
picture, crop and background point (tvn /fit, then /insert). Run after the web
and test presets, with Debian's python3 (it uses page_test.py's browser):

    python3 tests/web/fit_view_test.py

Screenshots of each state go to build-web/screenshots/fit-*.png.
"""
import io
import os
import random
import shutil
import subprocess
import sys
import tempfile
import unittest

from PIL import Image, ImageChops, ImageDraw
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from page_test import (NATIVE, PAGE, SAMPLE_MAKER, SCREENSHOTS, Browser, apply_bps, apply_ips,  # noqa: E402
                       first_difference, native, read)


def photo(width, height, kind, grain=0):
    """A made photo: a face-like oval in skin tones over a smooth two-colour
    background, with a few details (eyes, a mouth, hair), saved as kind; with
    grain, a camera's noise of that many levels over it (the same each time),
    so that a large JPEG holds as many bytes as a real photo does."""
    image = Image.new('RGB', (width, height))
    draw = ImageDraw.Draw(image)
    for y in range(height):
        t = y / max(1, height - 1)
        draw.line([(0, y), (width, y)], fill=(int(40 + 30 * t), int(110 + 40 * t), int(190 - 30 * t)))
    cx, cy, rx, ry = width // 2, height // 2, width // 6, height // 3
    draw.ellipse([cx - rx - rx // 5, cy - ry - ry // 6, cx + rx + rx // 5, cy + ry // 3], fill=(70, 45, 30))
    draw.ellipse([cx - rx, cy - ry, cx + rx, cy + ry], fill=(226, 180, 150))
    for ex in (cx - rx // 2, cx + rx // 2):
        draw.ellipse([ex - rx // 7, cy - ry // 4, ex + rx // 7, cy - ry // 8], fill=(250, 250, 250))
        draw.ellipse([ex - rx // 16, cy - ry // 4 + 2, ex + rx // 16, cy - ry // 8 - 2], fill=(60, 40, 20))
    draw.arc([cx - rx // 2, cy + ry // 6, cx + rx // 2, cy + ry // 2], 20, 160, fill=(150, 40, 50), width=max(2, width // 200))
    if grain:
        noise = random.Random(1).randbytes(width * height * 3)
        image = ImageChops.add(image, Image.frombytes('RGB', (width, height), bytes(b % grain for b in noise)))
    out = io.BytesIO()
    image.save(out, kind, **({'quality': 90} if kind == 'JPEG' else {}))
    return out.getvalue()


class FitViewTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        for path, what in ((PAGE, 'the page'), (NATIVE, 'the console program'), (SAMPLE_MAKER, 'the sample maker')):
            if not os.path.exists(path):
                raise unittest.SkipTest(f'{what} is not built: {path}')
        cls.work = tempfile.mkdtemp(prefix='tvn-fit-view-test-')
        cls.rom = os.path.join(cls.work, 'rom_name.sfc')
        subprocess.run([SAMPLE_MAKER, 'rom_name.sfc'], cwd=cls.work, check=True, capture_output=True)
        cls.photo = photo(900, 700, 'JPEG')
        cls.dumped = tempfile.mkdtemp(prefix='dumped-', dir=cls.work)
        shutil.copy(cls.rom, cls.dumped)
        subprocess.run([NATIVE, '/dump', '/png', 'rom_name.sfc'], cwd=cls.dumped, check=True, capture_output=True)
        os.makedirs(SCREENSHOTS, exist_ok=True)
        cls.browser = Browser(1280, 800)

    @classmethod
    def tearDownClass(cls):
        if hasattr(cls, 'browser'):
            cls.browser.quit()
        shutil.rmtree(cls.work, ignore_errors=True)

    def setUp(self):
        self.browser.open_image(self.rom)

    def view(self, key):
        return self.browser.js('const v = document.getElementById("fit-view"); return v ? v.dataset[arguments[0]] : null', key)

    def view_open(self):
        return self.browser.js('const v = document.getElementById("fit-view"); return !!(v && v.open)')

    def settled(self, state='shown', fits=None):
        """Waits until the view shows the fit of what is chosen now."""
        b = self.browser
        b.wait_for(lambda: self.view('state') == state and (fits is None or int(self.view('fits')) >= fits)
                   or state == 'shown' and self.view('state') == 'refused', f'the fit view to be {state}')
        self.assertEqual(self.view('state'), state, b.find('#fit-said').text)
        return int(self.view('fits') or 0)

    def drop_picture(self, name, data, slot):
        b = self.browser
        b.drop_now([(name, data)], f'[data-slot="{slot}"]')
        b.wait_for(self.view_open, 'the fit view to open')

    def expected(self, name, data, args, slot):
        """The console program's image and portrait for the picture: /fit with
        args, then /insert, in a fresh folder."""
        folder = tempfile.mkdtemp(prefix='native-', dir=self.work)
        shutil.copy(self.rom, folder)
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)
        status, out = native(['/dump', 'rom_name.sfc'], folder)
        self.assertEqual(status, 0, out)
        status, out = native(['/fit', *args, name, slot], folder)
        self.assertEqual(status, 0, out)
        fitted = read(os.path.join(folder, 'portraits', f'{slot}.bmp'))
        status, out = native(['/insert', 'rom_name.sfc'], folder)
        self.assertEqual(status, 0, out)
        return fitted, read(os.path.join(folder, 'rom_name.sfc')), out

    def assertSameBytes(self, actual, expected, what):
        self.assertIsNone(first_difference(actual, expected), what)

    def portrait_cells(self):
        """The colour the fit view's portrait shows in each of its 48 x 56
        cells (at each cell's middle), rows top first."""
        rgba = self.browser.js('''const c = document.getElementById('fit-portrait');
            const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
            const step = c.width / 48;
            return Array.from({ length: 48 * 56 }, (_, i) => {
              const at = 4 * (Math.floor((Math.floor(i / 48) + 0.5) * step) * c.width + Math.floor((i % 48 + 0.5) * step));
              return [d[at], d[at + 1], d[at + 2]]; });''')
        return [tuple(p) for p in rgba]

    def axe_clean(self, state):
        self.assertEqual(self.browser.axe_violations(), [], f'axe in the fit view, {state}')

    def test_1_crop_background_use_it_equals_the_console(self):
        b = self.browser
        self.drop_picture('face.jpg', self.photo, '05')
        fits = self.settled()
        self.assertEqual(self.view('crop'), '148,0,600,700', 'the box the tool framed on the face it found')
        self.assertIn('Fit face.jpg into slot 05', b.find('#fit-title').text)
        said = b.find('#fit-said').text
        self.assertRegex(said, r'^\d+ colours, 0 see-through pixels')
        b.driver.save_screenshot(os.path.join(SCREENSHOTS, 'fit-opened-1280.png'))
        self.axe_clean('opened')

        # The keys: smaller about the centre, then moved left and up.
        box = b.find('#fit-box')
        box.send_keys('-', '-', '-', '-', '-')
        box.send_keys(Keys.ARROW_LEFT, Keys.ARROW_LEFT, Keys.ARROW_UP)
        fits = self.settled(fits=fits + 1)
        crop = [int(v) for v in self.view('crop').split(',')]
        self.assertEqual(crop[2:], [555, 648], 'five steps of 9 pixels across, kept at 48:56')
        self.assertLess(crop[0], 148 + 22, 'moved left')
        # A drag of the box, then of its corner (the box stays in the picture).
        ActionChains(b.driver).drag_and_drop_by_offset(box, 30, 200).perform()
        fits = self.settled(fits=fits + 1)
        dragged = [int(v) for v in self.view('crop').split(',')]
        self.assertGreater(dragged[0], crop[0])
        self.assertEqual(dragged[1] + dragged[3], 700, 'stopped at the bottom edge')
        handle = b.find('#fit-handle')
        ActionChains(b.driver).drag_and_drop_by_offset(handle, -40, -40).perform()
        fits = self.settled(fits=fits + 1)
        resized = [int(v) for v in self.view('crop').split(',')]
        self.assertEqual(resized[:2], dragged[:2], 'the corner drag keeps the top left')
        self.assertLess(resized[2], dragged[2])
        self.assertEqual(round(resized[2] * 56 / 48), resized[3])
        # The corner dragged straight down: the box follows the pointer down as well as across.
        b.driver.execute_script('arguments[0].scrollIntoView({ block: "center" })', b.find('#fit-box'))
        ActionChains(b.driver).drag_and_drop_by_offset(b.find('#fit-handle'), 0, 20).perform()
        lower = [int(v) for v in self.view('crop').split(',')]
        self.assertEqual(lower[:2], resized[:2])
        self.assertGreater(lower[3], resized[3], 'taller, dragged down alone')
        fits = self.settled(fits=fits + 1)

        # The background: a click on the portrait's top left corner.
        portrait = b.find('#fit-portrait')
        ActionChains(b.driver).move_to_element_with_offset(portrait, -140, -160).click().perform()
        fits = self.settled(fits=fits + 1)
        clear = self.view('clear')
        self.assertIsNotNone(clear)
        see_through = int(b.find('#fit-said').text.split(', ')[1].split(' ')[0])
        self.assertGreater(see_through, 100, 'the background made see-through')
        cells = self.portrait_cells()
        checker = sum(1 for c in cells if c in ((0xcf, 0xcf, 0xcf), (0x8f, 0x8f, 0x8f)))
        # (the ring round the picked cell covers a few cells' middles)
        self.assertTrue(see_through - 12 <= checker <= see_through, f'entry 0 shows the checkerboard: {checker} cells')
        b.driver.save_screenshot(os.path.join(SCREENSHOTS, 'fit-background-1280.png'))
        self.axe_clean('background picked')
        # A second point, at the top right corner, is a fill of its own; each point can be taken back.
        ActionChains(b.driver).move_to_element_with_offset(portrait, 140, -160).click().perform()
        fits = self.settled(fits=fits + 1)
        points = self.view('clear').split(' ')
        self.assertEqual(points, [clear, points[1]], 'each click adds a point')
        self.assertEqual(b.find('#fit-said').text.count('/clear '), 2, 'both in the command shown')
        b.find(f'[aria-label="Take back the background point {points[1]}"]').click()
        fits = self.settled(fits=fits + 1)
        self.assertEqual(self.view('clear'), clear, 'the second point taken back')
        # The tolerance, changed.
        b.js('const t = document.getElementById("fit-tolerance"); t.value = 25; t.dispatchEvent(new Event("input"))')
        self.settled(fits=fits + 1)
        b.find('#fit-backdrop').send_keys('a colour')
        b.driver.save_screenshot(os.path.join(SCREENSHOTS, 'fit-backdrop-colour-1280.png'))
        self.axe_clean('a colour behind entry 0')

        crop_words = self.view('crop')
        b.after_action(lambda: b.find('#fit-use').click(), 'the fitted portrait to be inserted')
        b.wait_for(lambda: b.state('05') == 'replaced', 'slot 05 replaced')
        self.assertFalse(self.view_open())
        fitted, rom, _ = self.expected('face.jpg', self.photo, ['/crop', crop_words, '/clear', f'{clear},25'], '05')
        self.assertSameBytes(b.download('#download-rom')[1], rom, 'the edited image, as the console program makes it')
        b.find('[data-slot="05"]').click()
        self.assertSameBytes(b.download('#download-bmp')[1], fitted, 'the slot\'s bitmap, as /fit wrote it')
        b.driver.save_screenshot(os.path.join(SCREENSHOTS, 'fit-used-1280.png'))
        for control, apply in (('#download-bps', apply_bps), ('#download-ips', apply_ips)):
            self.assertSameBytes(apply(read(self.rom), b.download(control)[1]), rom, f'{control}, applied to the image as opened')
        # A reload offers the session, the fitted portrait in it.
        b.js('return new Promise((r) => setTimeout(r, 300))')  # the worker keeps the session
        b.js('window.onbeforeunload = null; window.addEventListener("beforeunload", (e) => e.stopImmediatePropagation(), true)')
        b.driver.refresh()
        b.wait_for(lambda: b.js('return document.body.dataset.ready') == 'true', 'the tool to start again')
        b.wait_for(lambda: b.find('#resume').is_displayed(), 'the offer to resume')
        b.after_action(lambda: b.find('#resume-yes').click(), 'the resume')
        self.assertEqual(b.state('05'), 'replaced')
        self.assertSameBytes(b.download('#download-rom')[1], rom, 'the edited image, resumed')

    def test_2_the_keyboard_alone_picks_the_background(self):
        b = self.browser
        self.drop_picture('face.jpg', self.photo, '06')
        fits = self.settled()
        portrait = b.find('#fit-portrait')
        portrait.send_keys(Keys.ARROW_RIGHT, Keys.ARROW_DOWN, Keys.ENTER)
        self.settled(fits=fits + 1)
        self.assertEqual(self.view('clear'), '161,13', 'cell 1,1 of the box 148,0,600,700')
        self.assertIn('/clear 161,13,', b.find('#fit-said').text)
        # The box moved off the point: the fit is of the box alone (the tool refuses a point outside it).
        b.find('#fit-box').send_keys(Keys.SHIFT, Keys.ARROW_RIGHT)
        self.settled(fits=fits + 2)
        self.assertEqual(self.view('crop'), '238,0,600,700')
        self.assertNotIn('/clear', b.find('#fit-said').text)
        self.assertFalse(b.find('#fit-keep-background').get_attribute('disabled'))
        b.find('#fit-keep-background').click()
        self.settled(fits=fits + 3)
        # Another picture dropped on the open view waits for this one.
        b.drop([('other.jpg', self.photo)], '#fit-view')
        self.assertIn('other.jpg: a photo or drawing for a portrait: finish the fit open now first.', b.status())
        self.assertIn('Fit face.jpg into slot 06', b.find('#fit-title').text)
        self.assertIn(', 0 see-through pixels', b.find('#fit-said').text)
        # Escape closes the view: the slot is as it was.
        b.after_action(lambda: b.find('#fit-portrait').send_keys(Keys.ESCAPE), 'the view to close')
        self.assertFalse(self.view_open())
        self.assertNotEqual(b.state('06'), 'replaced')
        self.assertIn('face.jpg: not fitted; slot 06 is as it was.', b.status())

    def test_3_a_picture_only_the_browser_reads(self):
        b = self.browser
        webp = photo(300, 240, 'WEBP')
        self.drop_picture('face.webp', webp, '0A')
        self.settled()
        self.assertRegex(b.find('#fit-said').text, r'^\d+ colours, 0 see-through pixels')
        b.after_action(lambda: b.find('#fit-use').click(), 'the fitted portrait to be inserted')
        self.assertEqual(b.state('0A'), 'replaced')
        # A work-RAM slot has no portrait to replace: no view opens.
        b.drop([('face.webp', webp)], '[data-slot="07"]')
        self.assertFalse(self.view_open())
        self.assertIn('face.webp: slot 07 holds no portrait in the image', b.status())

    def test_3c_a_picture_the_browser_decodes_is_upright(self):
        """A GIF (which only the browser reads) red above and blue below: the
        portrait is red at its top and blue at its bottom."""
        b = self.browser
        image = Image.new('RGB', (96, 112), (30, 30, 200))
        ImageDraw.Draw(image).rectangle([0, 0, 95, 55], fill=(200, 30, 30))
        out = io.BytesIO()
        image.save(out, 'GIF')
        self.drop_picture('halves.gif', out.getvalue(), '0F')
        self.settled()
        cells = self.portrait_cells()
        red, blue = lambda c: c[0] > 150 and c[2] < 80, lambda c: c[2] > 150 and c[0] < 80
        self.assertTrue(all(red(c) for c in cells[:48 * 20]), 'the top red')
        self.assertTrue(all(blue(c) for c in cells[-48 * 20:]), 'the bottom blue')
        b.after_action(lambda: b.find('#fit-cancel').click(), 'the view to close')

    def test_3b_the_page_and_the_console_agree_on_a_cmyk_jpeg(self):
        """A CMYK JPEG is the tool's to read, as any JPEG: the page fits it
        when the console program does, to the same bytes, and refuses it
        with the console program's words when it refuses it."""
        b = self.browser
        out = io.BytesIO()
        Image.open(io.BytesIO(photo(300, 350, 'JPEG'))).convert('CMYK').save(out, 'JPEG', quality=90)
        data = out.getvalue()
        folder = tempfile.mkdtemp(prefix='native-cmyk-', dir=self.work)
        with open(os.path.join(folder, 'cmyk.jpg'), 'wb') as f:
            f.write(data)
        status, said = native(['/fit', 'cmyk.jpg', '0E'], folder)
        self.drop_picture('cmyk.jpg', data, '0E')
        if status != 0:
            self.settled('refused')
            self.assertEqual(b.find('#fit-said').text, said.strip())
            b.after_action(lambda: b.find('#fit-cancel').click(), 'the view to close')
            return
        self.settled()
        b.after_action(lambda: b.find('#fit-use').click(), 'the fitted portrait to be inserted')
        rom, _ = self.console_fits([('cmyk.jpg', data, '0E')])
        self.assertSameBytes(b.download('#download-rom')[1], rom, 'the edited image, as the console program makes it')

    def test_4_a_picture_neither_reads_is_refused_in_the_view(self):
        """A damaged JPEG: the tool's reason. A TIFF, which neither the tool
        nor the browser reads: what the page takes, all of it."""
        b = self.browser
        out = io.BytesIO()
        Image.open(io.BytesIO(self.photo)).save(out, 'TIFF')
        cases = [('broken.jpg', self.photo[:600], 'ERROR: broken.jpg'),
                 ('scan.tiff', out.getvalue(), 'scan.tiff is not a picture the page reads: it takes a PNG, a JPEG or a BMP '
                  '(read by the tool), or a GIF, a WebP or an AVIF (read by the browser)')]
        for name, data, said in cases:
            with self.subTest(name):
                self.drop_picture(name, data, '08')
                self.settled('refused')
                self.assertIn(said, b.find('#fit-said').text)
                self.assertEqual(b.find('#fit-use').get_attribute('disabled'), 'true')
                b.driver.save_screenshot(os.path.join(SCREENSHOTS, f'fit-refused-{name.split(".")[1]}-1280.png'))
                self.axe_clean('refused')
                b.after_action(lambda: b.find('#fit-cancel').click(), 'the view to close')
                self.assertNotEqual(b.state('08'), 'replaced')

    def test_5_a_large_photo_fits_at_once(self):
        """A 4000 x 3000 photo: the time of one fit (the tool's whole run in the
        worker, decoding included), printed; a drag's refit is the same run."""
        b = self.browser
        large = photo(4000, 3000, 'JPEG', grain=12)
        self.drop_picture('large.jpg', large, '09')
        fits = self.settled()
        self.assertEqual(self.view('crop'), '714,0,2571,3000')
        times = []
        for _ in range(5):
            b.find('#fit-box').send_keys(Keys.ARROW_LEFT)
            fits = self.settled(fits=fits + 1)
            times.append(int(self.view('milliseconds')))
        print(f'\n  one fit of a 4000 x 3000 JPEG in the worker: {sorted(times)} ms', file=sys.stderr)
        b.after_action(lambda: b.find('#fit-cancel').click(), 'the view to close')

    def test_6_a_large_png_named_for_its_slot(self):
        """A PNG of another size than a portrait's is a picture to fit, for the
        slot its name says; its transparent pixels are the see-through ones."""
        b = self.browser
        image = Image.open(io.BytesIO(photo(480, 560, 'PNG'))).convert('RGBA')
        for y in range(560):
            for x in range(480):
                r, g, bl, _ = image.getpixel((x, y))
                if bl > r and bl > g:  # the blue backdrop, transparent
                    image.putpixel((x, y), (r, g, bl, 0))
        out = io.BytesIO()
        image.save(out, 'PNG')
        data = out.getvalue()
        b.drop_now([('0B.png', data)])
        b.wait_for(self.view_open, 'the fit view to open')
        self.settled()
        self.assertIn('Fit 0B.png into slot 0B', b.find('#fit-title').text)
        self.assertNotIn(', 0 see-through pixels', b.find('#fit-said').text)
        b.after_action(lambda: b.find('#fit-use').click(), 'the fitted portrait to be inserted')
        self.assertEqual(b.state('0B'), 'replaced')
        _, rom, _ = self.expected('0B.png', data, [], '0B')
        self.assertSameBytes(b.download('#download-rom')[1], rom, 'the edited image, as the console program makes it')

    def test_6b_a_phone_photo_turned_upright(self):
        """A JPEG stored on its side with an orientation tag: the view shows it
        upright, its box in the upright picture's pixels, as the command's."""
        b = self.browser
        upright = Image.open(io.BytesIO(photo(420, 600, 'JPEG')))
        exif = Image.Exif()
        exif[0x0112] = 6  # stored turned: to be shown a quarter turn clockwise
        out = io.BytesIO()
        upright.transpose(Image.Transpose.ROTATE_90).save(out, 'JPEG', quality=90, exif=exif.tobytes())
        data = out.getvalue()
        self.drop_picture('phone.jpg', data, '0C')
        self.settled()
        self.assertEqual(self.view('crop'), '0,55,420,490', 'the box of the upright 420 x 600 picture')
        stage = b.js('const r = document.getElementById("fit-stage").getBoundingClientRect(); return [r.width, r.height]')
        self.assertLess(stage[0], stage[1], 'shown upright')
        b.after_action(lambda: b.find('#fit-use').click(), 'the fitted portrait to be inserted')
        _, rom, _ = self.expected('phone.jpg', data, [], '0C')
        self.assertSameBytes(b.download('#download-rom')[1], rom, 'the edited image, as the console program makes it')

    def console_fits(self, pictures, adjusted=()):
        """The console program's image for pictures (name, bytes, slot) each,
        fitted with no switch, then /insert; then, for adjusted (name, slot,
        args) each, fitted again with those switches and inserted again: the
        image, and each first fit's crop box as its fitted record gives it."""
        folder = tempfile.mkdtemp(prefix='native-roster-', dir=self.work)
        shutil.copy(self.rom, folder)
        status, out = native(['/dump', 'rom_name.sfc'], folder)
        self.assertEqual(status, 0, out)
        for name, data, _ in pictures:
            with open(os.path.join(folder, name), 'wb') as f:
                f.write(data)
        boxes = {}
        for runs in ([(name, slot, []) for name, _, slot in pictures], adjusted):
            if not runs:
                continue
            for name, slot, args in runs:
                status, out = native(['/fit', '/lines', *args, name, slot], folder)
                self.assertEqual(status, 0, out)
                fitted = next(line.split('\t') for line in out.splitlines() if line.startswith('fitted\t'))
                boxes.setdefault(name, ','.join(fitted[4:8]))
            status, out = native(['/insert', 'rom_name.sfc'], folder)
            self.assertEqual(status, 0, out)
        return read(os.path.join(folder, 'rom_name.sfc')), boxes

    def test_8_a_roster_dropped_at_once_then_a_fit_adjusted(self):
        """Several pictures dropped together on a cell: each named one fitted
        into the slot its name begins with, the unnamed one refused saying
        why; the image the console program's for the same fits. Then "Adjust
        the fit" opens the view on a fitted slot's picture with the fit's box."""
        b = self.browser
        pictures = [('05 Smith.jpg', photo(640, 480, 'JPEG'), '05'), ('0A.jpg', photo(500, 700, 'JPEG'), '0A'),
                    ('0B (1).jpg', photo(300, 260, 'JPEG'), '0B'), ('11-jones.png', photo(200, 180, 'PNG'), '11')]
        unnamed = ('team photo.jpg', photo(320, 240, 'JPEG'))
        second = ('05 (1).jpg', photo(400, 400, 'JPEG'))
        past = ('AA Smith.jpg', photo(220, 260, 'JPEG'))  # two hex digits, but past the last slot
        b.drop([(name, data) for name, data, _ in pictures[:2]] + [unnamed] + [(n, d) for n, d, _ in pictures[2:]] + [second, past],
               '[data-slot="03"]')
        self.assertFalse(self.view_open(), 'no view: the roster is fitted as it is')
        for _, _, slot in pictures:
            self.assertEqual(b.state(slot), 'replaced', slot)
        self.assertNotEqual(b.state('03'), 'replaced', 'the cell dropped on takes nothing')
        status = b.status()
        self.assertIn('4 replaced, 1 refused, 2 not placed', status)
        # The tool's own words: the first picture for a slot takes it.
        self.assertIn('05 (1).jpg not fitted into slot 05: ERROR: 05 (1).jpg is for slot 05, which 05 Smith.jpg took in this run: '
                      'one picture a slot', status)
        self.assertIn('team photo.jpg: its name begins with no slot (05.jpg, 05 Smith.jpg)', status)
        self.assertIn('AA Smith.jpg: its name begins with no slot', status)
        self.assertIn('05 Smith.jpg replaced slot 05', status)
        b.driver.save_screenshot(os.path.join(SCREENSHOTS, 'fit-roster-1280.png'))  # the roster's summary shown
        rom, boxes = self.console_fits(pictures)
        self.assertSameBytes(b.download('#download-rom')[1], rom, 'the edited image, as the console program makes it')

        # "Adjust the fit": the view on 05's picture, with the box the fit used.
        b.find('[data-slot="05"]').click()
        self.assertTrue(b.find('#detail-adjust').is_displayed())
        b.find('#detail-adjust').click()
        b.wait_for(self.view_open, 'the fit view to open')
        fits = self.settled()
        self.assertIn('Fit 05 Smith.jpg into slot 05', b.find('#fit-title').text)
        self.assertEqual(self.view('crop'), boxes['05 Smith.jpg'], 'the box the fit used')
        b.find('#fit-box').send_keys('-', Keys.ARROW_RIGHT)
        self.settled(fits=fits + 1)
        crop = self.view('crop')
        b.after_action(lambda: b.find('#fit-use').click(), 'the adjusted portrait to be inserted')
        self.assertEqual(b.state('05'), 'replaced')
        rom, _ = self.console_fits(pictures, [('05 Smith.jpg', '05', ['/crop', crop])])
        self.assertSameBytes(b.download('#download-rom')[1], rom, 'the adjusted fit, as the console program makes it')
        # A slot a portrait file filled has nothing to adjust.
        b.drop([('05.png', read(os.path.join(self.dumped, 'portraits', '05.png')))])
        b.find('[data-slot="05"]').click()
        self.assertFalse(b.find('#detail-adjust').is_displayed())

    def test_9_a_portrait_sized_picture_of_many_colours(self):
        """A 48 x 56 PNG of 511 colours, which the insert refuses for its
        colours, opens the fit view as any other picture does; the fit used
        is the console program's. A damaged one opens nothing."""
        b = self.browser
        many = Image.new('RGB', (48, 56))
        for i in range(48 * 56):
            many.putpixel((i % 48, i // 48), ((i * 37) % 256, (i * 11) % 256, (i // 48) * 4))
        out = io.BytesIO()
        many.save(out, 'PNG')
        data = out.getvalue()
        b.drop_now([('0D.png', data)])
        b.wait_for(self.view_open, 'the fit view to open')
        self.settled()
        self.assertIn('Fit 0D.png into slot 0D', b.find('#fit-title').text)
        self.assertIn('0D.png refused for slot 0D: ERROR: portraits/0D.png has', b.status())
        b.after_action(lambda: b.find('#fit-use').click(), 'the fitted portrait to be inserted')
        self.assertEqual(b.state('0D'), 'replaced')
        rom, _ = self.console_fits([('0D.png', data, '0D')])
        self.assertSameBytes(b.download('#download-rom')[1], rom, 'the edited image, as the console program makes it')
        b.find('[data-slot="0D"]').click()
        self.assertTrue(b.find('#detail-adjust').is_displayed(), 'a slot a fit filled')
        # A damaged PNG of the portrait's size: refused, and no view.
        b.drop([('0E.png', data[:40])])
        b.js('return new Promise((r) => setTimeout(r, 300))')
        self.assertFalse(self.view_open())
        self.assertEqual(b.state('0E'), 'refused')

    def test_7_the_view_at_390_pixels(self):
        """At a phone's 390 x 844: the view fills the window, every control in
        it in view without scrolling, nothing of the page showing through,
        and nothing moves when what the tool said changes length."""
        narrow = Browser(390, 844)
        try:
            narrow.open_image(self.rom)
            for name, data, slot in (('face.jpg', self.photo, '02'), ('tall.jpg', photo(600, 900, 'JPEG'), '03')):
                narrow.drop_now([(name, data)], f'[data-slot="{slot}"]')
                narrow.wait_for(lambda: narrow.js('const v = document.getElementById("fit-view"); '
                                                  'return !!(v && v.open && v.dataset.state === "shown")'), 'the fit view')
                self.assertEqual(narrow.js(
                    'const v = document.getElementById("fit-view"); const r = v.getBoundingClientRect();'
                    'return [v.scrollHeight <= v.clientHeight, r.top, r.bottom, r.left, r.right]'),
                    [True, 0, 844, 0, 390], f'{name}: the whole window, nothing to scroll')
                outside = narrow.js(
                    'return ["fit-box", "fit-handle", "fit-portrait", "fit-said", "fit-tolerance", "fit-keep-background",'
                    '        "fit-backdrop", "fit-cancel", "fit-use"].filter((id) => {'
                    '  const e = document.getElementById(id); const r = e.getBoundingClientRect();'
                    '  const top = document.elementFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);'
                    '  return !(r.width > 0 && r.top >= 0 && r.bottom <= 844 && r.left >= 0 && r.right <= 390)'
                    '    || !(top && (e === top || e.contains(top) || (id === "fit-box" && top.id === "fit-handle")));'
                    '})')
                self.assertEqual(outside, [], f'{name}: every control in view, on top')
                narrow.driver.save_screenshot(os.path.join(SCREENSHOTS, f'fit-opened-{name[:-4]}-390.png'))
                self.assertEqual(narrow.axe_violations(), [], f'axe in the fit view at 390, {name}')
                # A click on the background: the text says more; nothing moves.
                where = ('return ["fit-portrait", "fit-tolerance", "fit-use"]'
                         '.map((id) => document.getElementById(id).getBoundingClientRect().top)')
                before = narrow.js(where)
                fits = int(narrow.js('return document.getElementById("fit-view").dataset.fits'))
                ActionChains(narrow.driver).move_to_element_with_offset(narrow.find('#fit-portrait'), -90, -105).click().perform()
                narrow.wait_for(lambda: narrow.js('const v = document.getElementById("fit-view"); '
                                                  'return v.dataset.state === "shown" && Number(v.dataset.fits) > arguments[0]',
                                                  fits), 'the fit with the background point')
                self.assertIn('/clear', narrow.find('#fit-said').text)
                self.assertEqual(narrow.js(where), before, f'{name}: nothing moved')
                narrow.driver.save_screenshot(os.path.join(SCREENSHOTS, f'fit-background-{name[:-4]}-390.png'))
                narrow.after_action(lambda: narrow.find('#fit-cancel').click(), 'the view to close')
        finally:
            narrow.quit()

    def test_7b_nothing_moves_at_1280_pixels(self):
        """What the tool said changes length: nothing of the view moves (a
        point picked adds its line to the list, above the buttons only)."""
        b = self.browser
        self.drop_picture('face.jpg', self.photo, '04')
        fits = self.settled()
        where = lambda ids: b.js('return arguments[0].map((id) => document.getElementById(id).getBoundingClientRect().top)', ids)
        above = ['fit-view', 'fit-stage', 'fit-portrait', 'fit-tolerance']
        before = where(above)
        ActionChains(b.driver).move_to_element_with_offset(b.find('#fit-portrait'), -140, -160).click().perform()
        fits = self.settled(fits=fits + 1)
        self.assertIn('/clear', b.find('#fit-said').text)
        self.assertEqual(where(above), before, 'nothing above the list moved')
        all_of_it = above + ['fit-points', 'fit-keep-background', 'fit-backdrop', 'fit-use']
        before, said = where(all_of_it), b.find('#fit-said').text
        b.js('const t = document.getElementById("fit-tolerance"); t.value = 60; t.dispatchEvent(new Event("input"))')
        self.settled(fits=fits + 1)
        self.assertNotEqual(b.find('#fit-said').text, said)
        self.assertEqual(where(all_of_it), before, 'nothing moved')
        b.after_action(lambda: b.find('#fit-cancel').click(), 'the view to close')


if __name__ == '__main__':
    result = unittest.main(exit=False, verbosity=2).result
    failed = len(result.failures) + len(result.errors)
    sys.exit(1 if failed or (os.environ.get('CI') and result.skipped) else 0)
