"""The page as unpacked from a release archive, in headless Chromium: it shows
its version and the licences, opens the sample image, takes an edited
portrait and offers the edited image the console program made.

    /usr/bin/python3 tests/dist/page_check.py PAGE VERSION ROM EDITED_BMP EXPECTED_ROM [SCREENSHOT]

PAGE is the unpacked tvn.html, ROM the image to open, EDITED_BMP a portrait
file named as the dump names it (05.bmp), EXPECTED_ROM what /insert made of
ROM with it. TVN_PAGE_LICENCES lists the licences the page must show (tvn's
first), as tests/dist/check_licences.py names them. Ends 0 when every check
holds.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), 'web'))
from page_test import Browser, first_difference, read  # noqa: E402  (the page tests' browser)


def fail(what):
    print(f'FAILED: {what}', file=sys.stderr)
    sys.exit(1)


def main():
    page, version, rom, edited, expected_rom = (os.path.abspath(a) if i != 1 else a
                                                for i, a in enumerate(sys.argv[1:6]))
    screenshot = sys.argv[6] if len(sys.argv) > 6 else None
    b = Browser(1280, 800, page)
    try:
        shown = b.find('#version').text
        if shown != f'tvn {version}':
            fail(f'the page shows {shown!r} as its version, not "tvn {version}"')
        b.find('#licences summary').click()
        names = [h.text for h in b.all('#licences h3')]
        # tvn's first, then every one the page owes (the release check's list).
        owed = os.environ['TVN_PAGE_LICENCES'].split()
        if names[:1] != ['tvn'] or sorted(names) != sorted(owed):
            fail(f'the licences shown are {names}, not tvn first and {owed}')
        folder = os.path.dirname(page)
        for name, text in zip(names, b.all('#licences pre')):
            path = os.path.join(folder, 'LICENSE' if name == 'tvn' else os.path.join('licences', f'{name}.txt'))
            with open(path, encoding='utf-8') as f:
                if text.get_attribute('textContent') != f.read().rstrip():
                    fail(f"the page's licence of {name} is not the text of {path}")

        b.find('#rom-file').send_keys(rom)
        b.wait_for(lambda: b.js('return document.body.dataset.opened') is not None, 'the image to open', 60)
        states = b.js('return [...document.querySelectorAll("[data-slot]")].map(c => c.dataset.state)')
        if len(states) != 170 or states.count('rom') != 155:
            fail(f'{len(states)} cells, {states.count("rom")} portraits shown; the sample has 170 and 155')

        b.find('#portrait-files').send_keys(edited)
        slot = os.path.splitext(os.path.basename(edited))[0].upper()
        b.wait_for(lambda: b.state(slot) == 'replaced', f'slot {slot} to show its replacement', 60)
        if screenshot:
            b.driver.save_screenshot(screenshot)

        name, got = b.download('#download-rom')
        if name != os.path.basename(rom):
            fail(f'the page offered {name} as the edited image, not {os.path.basename(rom)}')
        difference = first_difference(got, read(expected_rom))
        if difference:
            fail(f"the page's edited image differs from /insert's: {difference}")
        print(f'{page}: tvn {version}, its licences, the image opened, slot {slot} replaced, '
              'the edited image as /insert made it')
    finally:
        b.quit()


if __name__ == '__main__':
    main()
