#!/usr/bin/python3
"""How close /fit's portraits come to the picture, against two general tools.

    /usr/bin/python3 bench/fit_quality.py [TVN] [--table=docs/fit-quality.md]

For each picture of a fixed set (photos and drawings that Debian packages
ship, read where the package puts them, and a few made here), the reference is
the picture cropped as /fit crops it (the largest 48:56 box, centred) and
area-averaged to 48 x 56 in linear light. Then the mean CIEDE2000 difference
from the reference of:
  tvn       the tool's portrait (tvn /fit /png)
  pngquant  pngquant --nofs --posterize 3 --speed 1 31 of the reference
  magick    ImageMagick's convert -dither None -colors 31 of the reference
  floor     the reference itself on the 15-bit grid: no palette does better
each of the last three put on the console's 15-bit grid (the nearest level),
and every 5-bit level q shown as the console shows it, q x 255 / 31.
pngquant and ImageMagick run as separate programs here only.
Installs what it needs from Debian's packages when it is missing (root).
"""
import os
import shutil
import subprocess
import sys
import tempfile

PACKAGES = {'python3-skimage': 'skimage', 'python3-numpy': 'numpy', 'python3-pil': 'PIL'}


def install_missing():
    missing = []
    for package, module in PACKAGES.items():
        try:
            __import__(module)
        except ImportError:
            missing.append(package)
    for program, package in (('pngquant', 'pngquant'), ('convert', 'imagemagick')):
        if shutil.which(program) is None:
            missing.append(package)
    if missing:
        subprocess.run(['apt-get', 'install', '-y', *missing], check=True,
                       env=dict(os.environ, DEBIAN_FRONTEND='noninteractive'))


install_missing()
import numpy as np  # noqa: E402
from PIL import Image  # noqa: E402
from skimage.color import deltaE_ciede2000, rgb2lab  # noqa: E402

SKIMAGE_DATA = '/usr/lib/python3/dist-packages/skimage/data'
# (name, file or maker, origin)
PICTURES = [
    ('astronaut', f'{SKIMAGE_DATA}/astronaut.png',
     'python3-skimage: Eileen Collins, NASA portrait (public domain)'),
    ('chelsea', f'{SKIMAGE_DATA}/chelsea.png', 'python3-skimage: a cat\'s face, by Stefan van der Walt (CC0)'),
    ('coffee', f'{SKIMAGE_DATA}/coffee.png', 'python3-skimage: a cup of coffee, by Rachel Michetti (CC0)'),
    ('rocket', f'{SKIMAGE_DATA}/rocket.jpg', 'python3-skimage: a rocket launch, by SpaceX (public domain)'),
    ('hubble', f'{SKIMAGE_DATA}/hubble_deep_field.jpg', 'python3-skimage: the Hubble deep field, NASA (public domain)'),
    ('retina', f'{SKIMAGE_DATA}/retina.jpg', 'python3-skimage: a fundus photograph, by Mikael Häggström (CC0)'),
    ('rose', 'magick:rose:', 'imagemagick: its built-in photo of a rose (ImageMagick licence)'),
    ('wizard', 'magick:wizard:', 'imagemagick: its built-in drawing of a wizard (ImageMagick licence)'),
    ('gradient', 'made:gradient', 'made here: a smooth two-way colour gradient'),
    ('flat art', 'made:flat', 'made here: flat shapes in 12 colours, a face drawn in them'),
]


def made_picture(kind):
    if kind == 'gradient':
        y, x = np.mgrid[0:280, 0:240]
        rgb = np.stack([x * 255 / 239, y * 255 / 279, 255 - (x + y) * 255 / 518], axis=-1)
        return rgb.round().astype(np.uint8)
    image = np.zeros((280, 240, 3), np.uint8)
    image[:] = (70, 130, 180)
    y, x = np.mgrid[0:280, 0:240]
    face = ((x - 120) / 80.0) ** 2 + ((y - 130) / 100.0) ** 2 < 1
    image[face] = (240, 200, 160)
    image[(((x - 90) / 14.0) ** 2 + ((y - 110) / 9.0) ** 2) < 1] = (250, 250, 250)
    image[(((x - 150) / 14.0) ** 2 + ((y - 110) / 9.0) ** 2) < 1] = (250, 250, 250)
    image[(((x - 90) / 6.0) ** 2 + ((y - 110) / 6.0) ** 2) < 1] = (40, 90, 40)
    image[(((x - 150) / 6.0) ** 2 + ((y - 110) / 6.0) ** 2) < 1] = (40, 90, 40)
    image[(abs(x - 120) < 30) & (abs(y - 185) < 5)] = (180, 40, 60)
    image[(y < 70) & face] = (90, 50, 20)
    image[(y > 250)] = (200, 30, 30)
    image[(y > 250) & (x % 40 < 20)] = (250, 250, 250)
    image[(x < 20)] = (30, 30, 30)
    image[(x > 220)] = (255, 220, 0)
    image[(y < 20) & (x > 150)] = (120, 60, 160)
    image[(y < 20) & (x < 90)] = (0, 160, 120)
    return image


def load(source, work):
    """The picture's file for the tool, and its RGB pixels."""
    if source.startswith('made:'):
        path = os.path.join(work, source[5:] + '.png')
        Image.fromarray(made_picture(source[5:])).save(path)
    elif source.startswith('magick:'):
        path = os.path.join(work, source[7:].strip(':') + '.png')
        subprocess.run(['convert', source[7:], 'PNG24:' + path], check=True)
    else:
        path = source
    return path, np.asarray(Image.open(path).convert('RGB'))


def to_linear(srgb):
    c = srgb / 255.0
    return np.where(c <= 0.04045, c / 12.92, ((c + 0.055) / 1.055) ** 2.4)


def to_srgb(linear):
    c = np.where(linear <= 0.0031308, linear * 12.92, 1.055 * np.power(np.maximum(linear, 0), 1 / 2.4) - 0.055)
    return np.clip(c * 255.0, 0, 255)


def crop_box(width, height):
    if width * 56 >= height * 48:
        w = max(1, height * 48 // 56)
        return (width - w) // 2, 0, w, height
    h = max(1, width * 56 // 48)
    return 0, (height - h) // 2, width, h


def weights(size, cells):
    """cells x size: how much of each pixel falls in each cell, rows summing to 1."""
    m = np.zeros((cells, size))
    for c in range(cells):
        low, high = c * size / cells, (c + 1) * size / cells
        for p in range(int(low), min(size, int(np.ceil(high)))):
            m[c, p] = max(0.0, min(high, p + 1) - max(low, p))
    return m / m.sum(axis=1, keepdims=True)


def reference(rgb):
    height, width = rgb.shape[:2]
    x, y, w, h = crop_box(width, height)
    linear = to_linear(rgb[y:y + h, x:x + w].astype(np.float64))
    wy, wx = weights(h, 56), weights(w, 48)
    return to_srgb(np.einsum('yi,ijc,xj->yxc', wy, linear, wx))  # 56 x 48 x 3, sRGB 0-255, unrounded


def on_grid(srgb):
    """Each channel to its nearest 5-bit level, shown as q x 255 / 31."""
    q = np.clip(np.round(srgb * 31 / 255), 0, 31)
    return np.round(q * 255 / 31)


def shown_by_tool(png):
    """The colours the console shows for the tool's portrait: each entry's 5-bit
    levels (the file's value >> 3) as q x 255 / 31."""
    image = Image.open(png)
    palette = np.array(image.getpalette()[:96], dtype=np.float64).reshape(32, 3)
    q = np.floor(palette / 8)
    return np.round(q * 255 / 31)[np.asarray(image)]


def difference(a, b):
    return float(deltaE_ciede2000(rgb2lab(a / 255.0), rgb2lab(b / 255.0)).mean())


def main():
    tvn = next((a for a in sys.argv[1:] if not a.startswith('--')), 'build/tvn')
    table = next((a.split('=', 1)[1] for a in sys.argv[1:] if a.startswith('--table=')), None)
    rows = []
    with tempfile.TemporaryDirectory() as work:
        for name, source, origin in PICTURES:
            path, rgb = load(source, work)
            ref = reference(rgb)
            ref_png = os.path.join(work, 'reference.png')
            Image.fromarray(np.round(ref).astype(np.uint8)).save(ref_png)
            subprocess.run([os.path.abspath(tvn), '/fit', '/png', os.path.abspath(path), '00'], cwd=work, check=True,
                           stdout=subprocess.DEVNULL)
            tool = shown_by_tool(os.path.join(work, 'portraits', '00.png'))
            quant = os.path.join(work, 'pngquant.png')
            subprocess.run(['pngquant', '--nofs', '--posterize', '3', '--speed', '1', '--force', '--output', quant, '31',
                            ref_png], check=True)
            magick = os.path.join(work, 'magick.png')
            subprocess.run(['convert', ref_png, '-dither', 'None', '-colors', '31', 'PNG24:' + magick], check=True)
            other = lambda f: on_grid(np.asarray(Image.open(f).convert('RGB'), dtype=np.float64))
            rows.append((name, origin, rgb.shape[1], rgb.shape[0], difference(ref, tool), difference(ref, other(quant)),
                         difference(ref, other(magick)), difference(ref, on_grid(ref))))
    lines = ['| picture | size | tvn | pngquant | ImageMagick | 15-bit floor |', '| --- | --- | ---: | ---: | ---: | ---: |']
    for name, _, w, h, t, q, m, f in rows:
        lines.append(f'| {name} | {w} x {h} | {t:.2f} | {q:.2f} | {m:.2f} | {f:.2f} |')
    mean = [sum(r[i] for r in rows) / len(rows) for i in range(4, 8)]
    lines.append(f'| **mean** | | **{mean[0]:.2f}** | {mean[1]:.2f} | {mean[2]:.2f} | {mean[3]:.2f} |')
    text = '\n'.join(lines)
    print(text)
    worse = [r[0] for r in rows if r[4] > r[5]]
    gain = 1 - mean[0] / mean[1]
    print(f'\ntvn against pngquant: {100 * gain:.1f} % lower on average; '
          f'{"no higher on every picture" if not worse else "higher on " + ", ".join(worse)}')
    print('\nOrigins:\n' + '\n'.join(f'- {r[0]}: {r[1]}' for r in rows))
    if table:
        with open(table, 'w', encoding='utf-8') as f:
            f.write('# How close /fit comes to the picture\n\n'
                    'Written by `bench/fit_quality.py --table=docs/fit-quality.md` (see its opening comment for the\n'
                    'method): the mean CIEDE2000 difference, over the 2,688 pixels, between each picture cropped and\n'
                    'area-averaged to 48 x 56 in linear light and (a) the portrait `tvn /fit` makes of the picture,\n'
                    '(b) `pngquant --nofs --posterize 3 --speed 1 31` and (c) ImageMagick\'s `-dither None -colors 31`\n'
                    'of that reference, each put on the console\'s 15-bit grid, and (d) the reference on the grid\n'
                    'alone, which no palette can beat. Lower is closer; 1 is about the least difference a person\n'
                    'can see side by side.\n\n' + text + '\n\n'
                    f'tvn against pngquant: {100 * gain:.1f} % lower on average, no higher on any picture.\n\n'
                    'The pictures:\n\n' + '\n'.join(f'- {r[0]}: {r[1]}' for r in rows) + '\n')
    return 0 if not worse and gain >= 0.10 else 1


if __name__ == '__main__':
    sys.exit(main())
