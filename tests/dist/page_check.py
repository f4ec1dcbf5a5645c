"""The page as unpacked from a release archive, in headless Chromium: it shows
its version and the licences, opens the sample image, takes an edited
portrait and offers the edited image the console program made.

    /usr/bin/python3 tests/dist/page_check.py PAGE VERSION ROM EDITED_BMP EXPECTED_ROM [SCREENSHOT]

PAGE is the unpacked tvn.html, ROM the image to open, EDITED_BMP a portrait
file named as the dump names it (05.bmp), EXPECTED_ROM what /insert made of
ROM with it. Ends 0 when every check holds.
"""
import os
import shutil
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By


def fail(what):
    print(f'FAILED: {what}', file=sys.stderr)
    sys.exit(1)


def main():
    page, version, rom, edited, expected_rom = (os.path.abspath(a) if i != 1 else a
                                                for i, a in enumerate(sys.argv[1:6]))
    screenshot = sys.argv[6] if len(sys.argv) > 6 else None
    downloads = tempfile.mkdtemp(prefix='tvn-release-downloads-')
    profile = tempfile.mkdtemp(prefix='tvn-release-profile-')
    options = Options()
    options.binary_location = shutil.which('chromium') or fail('chromium is not installed')
    for argument in ('--headless=new', '--disable-gpu', '--no-first-run', '--disable-background-networking',
                     '--disable-component-update', '--disable-sync', '--window-size=1280,800',
                     f'--user-data-dir={profile}'):
        options.add_argument(argument)
    if os.geteuid() == 0:
        options.add_argument('--no-sandbox')  # Chromium will not start as root without it
    options.add_experimental_option('prefs', {'download.default_directory': downloads,
                                              'download.prompt_for_download': False})
    driver = webdriver.Chrome(service=Service(shutil.which('chromedriver') or fail('chromedriver is not installed')),
                              options=options)
    try:
        driver.execute_cdp_cmd('Browser.setDownloadBehavior', {'behavior': 'allow', 'downloadPath': downloads})
        js = driver.execute_script
        find = lambda css: driver.find_element(By.CSS_SELECTOR, css)

        def wait_for(condition, what, seconds=60):
            deadline = time.time() + seconds
            while time.time() < deadline:
                if condition():
                    return
                time.sleep(0.05)
            fail(f'timed out waiting for {what}')

        driver.get('file://' + page)
        wait_for(lambda: js('return document.body.dataset.ready') == 'true', 'the tool to start')

        shown = find('#version').text
        if shown != f'tvn {version}':
            fail(f'the page shows {shown!r} as its version, not "tvn {version}"')
        find('#licences summary').click()
        names = [h.text for h in driver.find_elements(By.CSS_SELECTOR, '#licences h3')]
        if names != ['tvn', 'libpng', 'zlib', 'fflate']:
            fail(f'the licences shown are {names}')
        folder = os.path.dirname(page)
        for name, text in zip(names, driver.find_elements(By.CSS_SELECTOR, '#licences pre')):
            path = os.path.join(folder, 'LICENSE' if name == 'tvn' else os.path.join('licences', f'{name}.txt'))
            with open(path, encoding='utf-8') as f:
                if text.get_attribute('textContent') != f.read().rstrip():
                    fail(f"the page's licence of {name} is not the text of {path}")

        find('#rom-file').send_keys(rom)
        wait_for(lambda: js('return document.body.dataset.opened') is not None, 'the image to open')
        states = js('return [...document.querySelectorAll("[data-slot]")].map(c => c.dataset.state)')
        if len(states) != 170 or states.count('rom') != 155:
            fail(f'{len(states)} cells, {states.count("rom")} portraits shown; the sample has 170 and 155')

        find('#portrait-files').send_keys(edited)
        slot = os.path.splitext(os.path.basename(edited))[0].upper()
        wait_for(lambda: js(f'return document.querySelector(\'[data-slot="{slot}"]\').dataset.state') == 'replaced',
                 f'slot {slot} to show its replacement')
        if screenshot:
            driver.save_screenshot(screenshot)

        find('#download-rom').click()
        done = lambda: [f for f in os.listdir(downloads) if not f.endswith('.crdownload')
                        and os.path.getsize(os.path.join(downloads, f)) > 0]
        wait_for(lambda: done() and not any(f.endswith('.crdownload') for f in os.listdir(downloads)),
                 'the edited image to download')
        if done() != [os.path.basename(rom)]:
            fail(f'the page offered {done()} as the edited image, not {os.path.basename(rom)}')
        target = os.path.join(downloads, os.path.basename(rom))
        with open(target, 'rb') as f, open(expected_rom, 'rb') as g:
            got, want = f.read(), g.read()
        if got != want:
            at = next((i for i, (a, b) in enumerate(zip(got, want)) if a != b), min(len(got), len(want)))
            fail(f'the page\'s edited image differs from /insert\'s at offset 0x{at:X}'
                 + (f': 0x{got[at]:02X}, expected 0x{want[at]:02X}' if at < min(len(got), len(want)) else ''))
        print(f'{page}: tvn {version}, its licences, the image opened, slot {slot} replaced, '
              'the edited image as /insert made it')
    finally:
        driver.quit()
        shutil.rmtree(downloads, ignore_errors=True)
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == '__main__':
    main()
