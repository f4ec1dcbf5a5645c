"""Times the page (build-web/tvn.html) in headless Chromium on the sample
image, unthrottled and with the CPU slowed 4x (Chromium's own throttling),
the median of RUNS fresh page loads each (the page's own timings,
window.tvnTimings, which end with the frame that shows the result):

- start: from the page's navigation to the tool started in its worker (the
  program compiled and started, and its first run);
- open: from the file chosen to the frame that shows the first cells painted;
- one replacement: from a file dropped (once the page has compiled the
  commands a replacement runs, as it does while the user looks) to the frame
  that shows its cell painted again;
- 155 files: the same for a drop of a file for every slot of the sample (150
  edited, 4 as dumped, 1 refused, and one for each of its 15 work-RAM slots);
- resume: from the click on "Resume" (the click's own time), after 100
  replacements and a reload, to the frame that shows the restored state,
  its replaced cells in sight drawn;
- the longest task on the page's main thread in each, as the processor time
  it took on its thread (from the browser's trace; a loaded machine does not
  stretch it), and the longest wall time of any (the browser's long-task
  entries, which start at 50 ms). The drop's own task (the test driver's
  script that makes the files and drops them) counts among them;

and the page's size.

    python3 bench/page_timings.py [RUNS]   (after the web and test presets)
"""
import io
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'web'))
from page_test import PAGE, SAMPLE_MAKER, NATIVE, Browser, read  # noqa: E402

from PIL import Image  # noqa: E402

runs = int(sys.argv[1]) if len(sys.argv) > 1 else 11


def png(image):
    out = io.BytesIO()
    image.save(out, format='PNG')
    return out.getvalue()


def edited(path):
    """The dumped portrait with a box in one of its own colours, one that changes it."""
    image = Image.open(path).convert('RGB')
    box = [(x, y) for y in range(20, 30) for x in range(20, 30)]
    colour = next(c for _, c in sorted(image.getcolors(4096), key=lambda e: e[1]) if any(image.getpixel(p) != c for p in box))
    for p in box:
        image.putpixel(p, colour)
    return png(image)


work = tempfile.mkdtemp(prefix='tvn-page-bench-')
try:
    subprocess.run([SAMPLE_MAKER, 'rom_name.sfc'], cwd=work, check=True, capture_output=True)
    subprocess.run([NATIVE, '/dump', '/png', 'rom_name.sfc'], cwd=work, check=True, capture_output=True)
    rom = os.path.join(work, 'rom_name.sfc')
    dumped = sorted(f for f in os.listdir(os.path.join(work, 'portraits')) if f.endswith('.png'))
    held = {f[:2] for f in dumped}
    one = [('05.png', edited(os.path.join(work, 'portraits', '05.png')))]
    many = [(f, edited(os.path.join(work, 'portraits', f))) for f in dumped[:150]]
    many += [(f, read(os.path.join(work, 'portraits', f))) for f in dumped[150:154]]
    many += [(dumped[154], png(Image.new('RGB', (48, 56), (1, 2, 3)).resize((40, 40))))]  # the wrong size: refused
    many += [(f'{s:02X}.png', one[0][1]) for s in range(170) if f'{s:02X}' not in held]
    hundred = many[:100]
    print(f'load before: {os.getloadavg()[0]:.2f}')
    for rate in (1, 4):
        samples = {}

        def keep(name, value):
            samples.setdefault(name, []).append(value)

        for _ in range(runs):
            browser = Browser(1280, 800, trace=True)
            try:
                browser.driver.execute_cdp_cmd('Emulation.setCPUThrottlingRate', {'rate': rate})
                browser.js('window.longest = 0; new PerformanceObserver((list) => { for (const e of list.getEntries())'
                           ' window.longest = Math.max(window.longest, e.duration); }).observe({ type: "longtask" })')
                def timed(phase, act, timing, name):
                    browser.mark(f'{phase}-start')
                    act()
                    browser.mark(f'{phase}-end')
                    keep(name, browser.js(f'return window.tvnTimings[{timing!r}]'))
                    tasks = browser.main_thread_tasks(f'{phase}-start', f'{phase}-end')
                    keep(f'  longest main-thread task, {phase} (processor time)', max(tasks, default=0))

                for name, ms in browser.js('return window.tvnTimings').items():
                    if name == 'start' or name.startswith('start: '):
                        keep(name if name == 'start' else f'  of the start: {name[len("start: "):]}', ms)
                timed('open', lambda: browser.open_image(rom), 'open', 'open')
                browser.wait_for(lambda: browser.js('return document.body.dataset.warm') is not None, 'the warm-up', 120)
                time.sleep(0.5)
                timed('one replacement', lambda: browser.drop(one), 'replace', 'one replacement')
                time.sleep(0.3)
                timed('155 files', lambda: browser.drop(many), 'replace', '155 files (170 dropped)')
                for name, ms in browser.js('return window.tvnTimings').items():
                    if name.startswith('replace: '):
                        keep(f'  of the 155: {name[len("replace: "):]}', ms)
                keep('longest main-thread task (wall time)', browser.js('return window.longest'))
                # A resume after 100 replacements.
                browser.open_image(rom)
                browser.drop(hundred)
                browser.js('return new Promise((r) => setTimeout(r, 300))')
                browser.js('window.onbeforeunload = null; window.addEventListener("beforeunload", (e) => e.stopImmediatePropagation(), true)')
                browser.driver.refresh()
                browser.wait_for(lambda: browser.js('return document.body.dataset.ready') == 'true', 'the page again')
                browser.driver.execute_cdp_cmd('Emulation.setCPUThrottlingRate', {'rate': rate})
                browser.wait_for(lambda: browser.find('#resume').is_displayed(), 'the offer to resume')
                timed('resume', lambda: browser.after_action(lambda: browser.find('#resume-yes').click(), 'the resume'),
                      'resume', 'resume after 100 replacements, from the click')
                keep('  replaced cells drawn by then (cells)', browser.js(
                    'return [...document.querySelectorAll("#grid .cell[data-state=replaced]")]'
                    '.filter((c) => !sight.stale.has(parseInt(c.dataset.slot, 16))).length'))
                for name, ms in browser.js('return window.tvnTimings').items():
                    if name.startswith('resume: '):
                        keep(f'  of the resume: {name[len("resume: "):]}', ms)
            finally:
                browser.quit()
        print(f'CPU {"unthrottled" if rate == 1 else f"{rate}x slower"}:')
        for name in samples:
            values = samples[name]
            unit = '' if name.endswith('(cells)') else ' ms'
            print(f'  {name:60s} median {statistics.median(values):7.1f}{unit}   (min {min(values):6.1f}, max {max(values):6.1f})')
    print(f'page size {os.path.getsize(PAGE):,} bytes; {runs} fresh page loads each; load after: {os.getloadavg()[0]:.2f}')
finally:
    shutil.rmtree(work, ignore_errors=True)
