"""Times the page (build-web/tvn.html) in headless Chromium on the sample
image, unthrottled and with the CPU slowed 4x (Chromium's own throttling):
from the file chosen to the frame that shows the first cells painted, and
from a replacement given (once the page has warmed up after the open) to the
frame that shows its cell painted again, the median of RUNS fresh page loads
each (the page's own timings, window.tvnTimings, which end after that
frame), the longest task on the page's main thread meanwhile, and the page's
size.

    python3 bench/page_timings.py [RUNS]   (after the web and test presets)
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

from PIL import Image  # noqa: E402

runs = int(sys.argv[1]) if len(sys.argv) > 1 else 11
work = tempfile.mkdtemp(prefix='tvn-page-bench-')
try:
    subprocess.run([SAMPLE_MAKER, 'rom_name.sfc'], cwd=work, check=True, capture_output=True)
    subprocess.run([NATIVE, '/dump', '/png', 'rom_name.sfc'], cwd=work, check=True, capture_output=True)
    edited = os.path.join(work, '05.png')
    image = Image.open(os.path.join(work, 'portraits', '05.png')).convert('RGB')
    for x in range(10):
        image.putpixel((x, 3), (248, 0, 8))
    image.save(edited)
    print(f'load before: {os.getloadavg()[0]:.2f}')
    for rate in (1, 4):
        samples = {}
        for _ in range(runs):
            browser = Browser(1280, 800)
            try:
                browser.driver.execute_cdp_cmd('Emulation.setCPUThrottlingRate', {'rate': rate})
                browser.js('window.longest = 0; new PerformanceObserver((list) => { for (const e of list.getEntries())'
                           ' window.longest = Math.max(window.longest, e.duration); }).observe({ type: "longtask" })')
                browser.open_image(os.path.join(work, 'rom_name.sfc'))
                # A user drops a file some time after the image is shown, once the
                # page has compiled the commands a replacement runs.
                browser.wait_for(lambda: browser.js('return document.body.dataset.warm') is not None, 'the warm-up', 120)
                time.sleep(0.5)
                browser.replace([edited])
                for name, ms in browser.js('return window.tvnTimings').items():
                    samples.setdefault(name, []).append(ms)
                samples.setdefault('longest main-thread task', []).append(browser.js('return window.longest'))
            finally:
                browser.quit()
        print(f'CPU {"unthrottled" if rate == 1 else f"{rate}x slower"}:')
        for name in sorted(samples):
            values = samples[name]
            print(f'  {name:28s} median {statistics.median(values):7.1f} ms   (min {min(values):6.1f}, max {max(values):6.1f})')
    print(f'page size {os.path.getsize(PAGE):,} bytes; {runs} fresh page loads each; load after: {os.getloadavg()[0]:.2f}')
finally:
    shutil.rmtree(work, ignore_errors=True)
