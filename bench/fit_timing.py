#!/usr/bin/python3
"""How long /fit takes on photo-sized JPEGs, framed on the face and not.

    /usr/bin/python3 bench/fit_timing.py [TVN ...]

Makes the pictures with ImageMagick from python3-skimage's astronaut (its
face found): 4000 x 3000 at -quality 90, baseline and progressive. Each tool
(build/tvn when none is given) fits each picture as /fit does by default
(the face found, the box on it) and with /middle (no face looked for): 3 runs
to warm up, then 20, of which the median and the fastest are printed in ms,
with the load average of the machine before and after.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

ASTRONAUT = '/usr/lib/python3/dist-packages/skimage/data/astronaut.png'


def timed(args, cwd):
    start = time.perf_counter()
    subprocess.run(args, cwd=cwd, check=True, stdout=subprocess.DEVNULL)
    return (time.perf_counter() - start) * 1000


def main():
    tools = [os.path.abspath(a) for a in sys.argv[1:]] or [os.path.abspath('build/tvn')]
    load_before = os.getloadavg()[0]
    with tempfile.TemporaryDirectory() as work:
        pictures = []
        for name, extra in (('baseline', []), ('progressive', ['-interlace', 'JPEG'])):
            path = os.path.join(work, f'{name}.jpg')
            subprocess.run(['convert', ASTRONAUT, '-resize', '4000x3000!', '-quality', '90', *extra, path], check=True)
            pictures.append((f'4000 x 3000 {name} JPEG ({os.path.getsize(path) / 1e6:.1f} MB)', path))
        print('| tool | picture | framing | median | fastest |')
        print('| --- | --- | --- | ---: | ---: |')
        for tool in tools:
            for label, path in pictures:
                for framing, switches in (('on the face', []), ('/middle', ['/middle'])):
                    args = [tool, '/fit', *switches, path, '00']
                    for _ in range(3):
                        timed(args, work)
                    runs = [timed(args, work) for _ in range(20)]
                    print(f'| {tool} | {label} | {framing} | {statistics.median(runs):.0f} ms | {min(runs):.0f} ms |')
    print(f'\nload average {load_before:.1f} before, {os.getloadavg()[0]:.1f} after')


main()
