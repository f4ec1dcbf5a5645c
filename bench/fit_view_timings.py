"""Times each change in the page's fit view on a 4000 x 3000 JPEG photo, in
headless Chromium, unthrottled: the crop box moved with a key, CHANGES times,
each once the one before is shown, for the box the view opens with (the
picture's whole height) and two smaller ones (the tool decodes the JPEG at a
smaller scale the larger the box). For each change, two figures: the tool's
whole /fit run in the page's worker (the view's data-milliseconds: the
picture read and decoded, scaled, its colours chosen, the file written), and
from the key pressed to the frame that shows the new portrait (the view's
data-change-milliseconds). Prints the medians, the range and the machine's
load average.

    python3 bench/fit_view_timings.py [CHANGES]   (after the web and test presets)
"""
import os
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'web'))
from page_test import SAMPLE_MAKER, Browser  # noqa: E402
from fit_view_test import photo  # noqa: E402

from selenium.webdriver.common.keys import Keys  # noqa: E402

changes = int(sys.argv[1]) if len(sys.argv) > 1 else 21


def view(b, key):
    return b.js('return document.getElementById("fit-view").dataset[arguments[0]]', key)


def change(b, act):
    """A change of the box, once the view shows its portrait."""
    fits = int(view(b, 'fits'))
    b.js('delete document.getElementById("fit-view").dataset.changeMilliseconds')
    act()
    b.wait_for(lambda: view(b, 'state') == 'shown' and int(view(b, 'fits')) > fits
               and view(b, 'changeMilliseconds') is not None, 'the change shown')


def main():
    work = tempfile.mkdtemp(prefix='tvn-fit-view-timings-')
    subprocess.run([SAMPLE_MAKER, 'rom_name.sfc'], cwd=work, check=True, capture_output=True)
    b = Browser(1280, 800)
    try:
        b.open_image(os.path.join(work, 'rom_name.sfc'))
        b.drop_now([('large.jpg', photo(4000, 3000, 'JPEG', grain=12))], '[data-slot="05"]')
        b.wait_for(lambda: b.js('const v = document.getElementById("fit-view"); return !!(v && v.dataset.state === "shown")'),
                   'the fit view')
        load = os.getloadavg()[0]
        box = b.find('#fit-box')
        for smaller in (0, 3, 2):  # the whole height, then a box of 1371 x 1600, then of 571 x 666
            for _ in range(smaller):
                change(b, lambda: box.send_keys(Keys.SHIFT, '-', Keys.SHIFT))
            worker, shown = [], []
            for i in range(changes + 1):
                change(b, lambda: box.send_keys(Keys.ARROW_LEFT if i % 2 else Keys.ARROW_RIGHT))
                if i == 0:
                    continue  # the first change at a new scale compiles what the rest reuse
                worker.append(int(view(b, 'milliseconds')))
                shown.append(int(view(b, 'changeMilliseconds')))
            print(f'the box {view(b, "crop")}:')
            for what, times in (('the tool\'s /fit in the worker', worker), ('from the key to the portrait painted', shown)):
                print(f'  {what}: median {statistics.median(times):.0f} ms ({min(times)}-{max(times)}), {len(times)} changes')
        load = (load + os.getloadavg()[0]) / 2
        print(f'load average {load:.1f} on {os.cpu_count()} processors')
    finally:
        b.quit()


if __name__ == '__main__':
    main()
