"""Times a roster dropped on the page (build-web/tvn.html, or TVN_PAGE) in
headless Chromium: 20 photos (1600 x 1200 JPEGs with a camera's grain), each
named for a slot the sample image holds, dropped at once on the opened
sample; the time from the drop to the frame that shows the last cell drawn
(the page's window.tvnTimings.replace), the median of RUNS fresh pages.

    python3 bench/page_roster.py [RUNS]   (after the web and test presets)
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'web'))
from page_test import PAGE, SAMPLE_MAKER, NATIVE, Browser  # noqa: E402
from fit_view_test import photo  # noqa: E402

runs = int(sys.argv[1]) if len(sys.argv) > 1 else 5
work = tempfile.mkdtemp(prefix='tvn-roster-bench-')
try:
    subprocess.run([SAMPLE_MAKER, 'rom_name.sfc'], cwd=work, check=True, capture_output=True)
    subprocess.run([NATIVE, '/dump', 'rom_name.sfc'], cwd=work, check=True, capture_output=True)
    slots = sorted(f[:2] for f in os.listdir(os.path.join(work, 'portraits')) if f.endswith('.bmp'))[:20]
    pictures = [(f'{slot} Player.jpg', photo(1600, 1200, 'JPEG', grain=24 + i)) for i, slot in enumerate(slots)]
    print(f'load before: {os.getloadavg()[0]:.2f}')
    times = []
    for _ in range(runs):
        browser = Browser(1280, 800)
        try:
            browser.open_image(os.path.join(work, 'rom_name.sfc'))
            browser.wait_for(lambda: browser.js('return document.body.dataset.warm') is not None, 'the warm-up', 120)
            time.sleep(0.5)
            browser.drop(pictures)
            assert all(browser.state(slot) == 'replaced' for slot in slots), browser.status()
            times.append(browser.js('return window.tvnTimings.replace'))
        finally:
            browser.quit()
    print(f'20 photos dropped at once, to the last cell drawn: median {statistics.median(times):.0f} ms '
          f'(min {min(times):.0f}, max {max(times):.0f}; {runs} fresh pages); load after: {os.getloadavg()[0]:.2f}')
finally:
    shutil.rmtree(work, ignore_errors=True)
