#!/usr/bin/python3
"""How close /fit's portraits come to the picture, against two general tools.

    /usr/bin/python3 bench/fit_quality.py [TVN] [--table=docs/fit-quality.md]

For each picture of a fixed set (photos and drawings that Debian packages
ship, read where the package puts them, and a few made here), the reference is
the picture cropped as /fit /middle crops it (the largest 48:56 box, centred)
and area-averaged to 48 x 56 in linear light. Then, from the reference, of:
  tvn         the tool's portrait (tvn /fit /middle /png)
  tvn dither  the same with /dither
  pngquant    pngquant --nofs --posterize 3 --speed 1 31 of the reference
  pngq. dith. pngquant --posterize 3 --speed 1 31, its own dithering
  magick      ImageMagick's convert -dither None -colors 31 of the reference
  floor       each cell's CIEDE2000-nearest colour of the 15-bit grid: no
              palette does better, cell by cell
the mean CIEDE2000 difference over the 2,688 cells; the blurred difference,
the same once both pictures are blurred by a Gaussian of one cell (in linear
light), which is what a dithered pattern is meant to look like from a step
back; and the far cells, those more than 20 CIEDE2000 from the reference.
pngquant's and ImageMagick's are put on the console's 15-bit grid (the nearest
level), and every 5-bit level q is shown as the console shows it, q x 255 / 31.
pngquant and ImageMagick run as separate programs here only.
Installs what it needs from Debian's packages when it is missing (root).
"""
import os
import shutil
import subprocess
import sys
import tempfile

PACKAGES = {'python3-skimage': 'skimage', 'python3-numpy': 'numpy', 'python3-pil': 'PIL', 'python3-scipy': 'scipy'}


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
from scipy.ndimage import gaussian_filter  # noqa: E402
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


def cell_differences(a, b):
    return deltaE_ciede2000(rgb2lab(a / 255.0), rgb2lab(b / 255.0))


def blurred(srgb):
    linear = to_linear(srgb)
    return to_srgb(np.stack([gaussian_filter(linear[..., c], 1.0, mode='nearest') for c in range(3)], axis=-1))


def measures(ref, picture):
    """(mean CIEDE2000, blurred mean, cells over 20)."""
    d = cell_differences(ref, picture)
    return float(d.mean()), float(cell_differences(blurred(ref), blurred(picture)).mean()), int((d > 20).sum())


def floor(ref):
    """Each cell's CIEDE2000-nearest colour of the grid, searched within two
    levels of each channel's nearest level."""
    lab = rgb2lab(ref / 255.0)
    q = np.clip(np.round(ref * 31 / 255), 0, 31)
    best = np.full(ref.shape[:2], np.inf)
    steps = range(-2, 3)
    for dr in steps:
        for dg in steps:
            for db in steps:
                levels = np.clip(q + np.array([dr, dg, db]), 0, 31)
                d = deltaE_ciede2000(lab, rgb2lab(np.round(levels * 255 / 31) / 255.0))
                best = np.minimum(best, d)
    return float(best.mean())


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
            results = {}
            for kind, extra in (('tvn', []), ('dither', ['/dither'])):
                subprocess.run([os.path.abspath(tvn), '/fit', '/middle', '/png', *extra, os.path.abspath(path), '00'],
                               cwd=work, check=True, stdout=subprocess.DEVNULL)
                results[kind] = measures(ref, shown_by_tool(os.path.join(work, 'portraits', '00.png')))
                os.remove(os.path.join(work, 'portraits', '00.png'))
            other = lambda f: on_grid(np.asarray(Image.open(f).convert('RGB'), dtype=np.float64))
            for kind, dither in (('pngquant', ['--nofs']), ('pngquant dither', [])):
                quant = os.path.join(work, 'pngquant.png')
                subprocess.run(['pngquant', *dither, '--posterize', '3', '--speed', '1', '--force', '--output', quant,
                                '31', ref_png], check=True)
                results[kind] = measures(ref, other(quant))
            magick = os.path.join(work, 'magick.png')
            subprocess.run(['convert', ref_png, '-dither', 'None', '-colors', '31', 'PNG24:' + magick], check=True)
            results['magick'] = measures(ref, other(magick))
            results['floor'] = floor(ref)
            rows.append((name, origin, rgb.shape[1], rgb.shape[0], results))
    kinds = ['tvn', 'dither', 'pngquant', 'pngquant dither', 'magick']
    mean = {k: [sum(r[4][k][i] for r in rows) / len(rows) for i in range(3)] for k in kinds}
    mean_floor = sum(r[4]['floor'] for r in rows) / len(rows)
    lines = ['| picture | size | tvn | tvn /dither | pngquant | pngquant, dithered | ImageMagick | floor | tvn / floor |',
             '| --- | --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: |']
    for name, _, w, h, r in rows:
        lines.append(f'| {name} | {w} x {h} | ' + ' | '.join(f'{r[k][0]:.2f}' for k in kinds) +
                     f' | {r["floor"]:.2f} | {r["tvn"][0] / r["floor"]:.2f} |')
    lines.append('| **mean** | | ' + ' | '.join(f'**{mean[k][0]:.2f}**' if k == 'tvn' else f'{mean[k][0]:.2f}'
                                              for k in kinds) + f' | {mean_floor:.2f} | {mean["tvn"][0] / mean_floor:.2f} |')
    dithered = ['tvn', 'dither', 'pngquant', 'pngquant dither']
    blur = ['| picture | tvn | tvn /dither | pngquant | pngquant, dithered |', '| --- | ---: | ---: | ---: | ---: |']
    far = list(blur)
    for name, _, w, h, r in rows:
        blur.append(f'| {name} | ' + ' | '.join(f'{r[k][1]:.2f}' for k in dithered) + ' |')
        far.append(f'| {name} | ' + ' | '.join(f'{r[k][2]}' for k in dithered) + ' |')
    blur.append('| **mean** | ' + ' | '.join(f'{mean[k][1]:.2f}' for k in dithered) + ' |')
    far.append('| **all** | ' + ' | '.join(f'{sum(r[4][k][2] for r in rows)}' for k in dithered) + ' |')
    text, blur_text, far_text = '\n'.join(lines), '\n'.join(blur), '\n'.join(far)
    print(text + '\n\nBlurred:\n' + blur_text + '\n\nCells over 20:\n' + far_text)
    worse = [r[0] for r in rows if r[4]['tvn'][0] > r[4]['pngquant'][0]]
    dither_worse = [r[0] for r in rows if r[4]['dither'][1] > r[4]['pngquant dither'][1]]
    dither_not_better = [r[0] for r in rows if r[4]['dither'][1] > r[4]['tvn'][1]]
    dither_mean_worse = [r[0] for r in rows if r[4]['dither'][0] > r[4]['pngquant dither'][0]]
    far_worse = [r[0] for r in rows if r[4]['dither'][2] > max(r[4]['tvn'][2], r[4]['pngquant dither'][2])]
    gain = 1 - mean['tvn'][0] / mean['pngquant'][0]
    say = lambda names: 'on any picture' if not names else 'except on ' + ', '.join(names)
    summary = (f'tvn against pngquant: {100 * gain:.1f} % lower on average, no higher {say(worse)}.\n'
               f'tvn /dither: a mean difference no higher than pngquant\'s dithering {say(dither_mean_worse)}; '
               f'blurred, below the plain fit {say(dither_not_better)} and no higher than pngquant\'s dithering '
               f'{say(dither_worse)}; no more far cells than the plain fit or pngquant\'s dithering {say(far_worse)}.')
    print('\n' + summary)
    print('\nOrigins:\n' + '\n'.join(f'- {r[0]}: {r[1]}' for r in rows))
    if table:
        with open(table, 'w', encoding='utf-8') as f:
            f.write('# How close /fit comes to the picture\n\n'
                    'Written by `bench/fit_quality.py --table=docs/fit-quality.md` (see its opening comment for the\n'
                    'method): each picture cropped and area-averaged to 48 x 56 in linear light is the reference,\n'
                    'and each portrait is compared with it cell by cell in CIEDE2000: `tvn /fit` and `tvn /fit\n'
                    '/dither` of the picture, `pngquant --posterize 3 --speed 1 31` of the reference with and without\n'
                    'its dithering (`--nofs`), and ImageMagick\'s `-dither None -colors 31`, each put on the console\'s\n'
                    '15-bit grid. The floor is each cell\'s CIEDE2000-nearest grid colour, which no palette can beat\n'
                    'cell by cell; the last column is how many times the floor tvn\'s difference is. Lower is closer;\n'
                    '1 is about the least difference a person can see side by side.\n\n'
                    '## Mean difference\n\n' + text + '\n\n'
                    '## Blurred\n\nThe mean difference once both are blurred by a Gaussian of one cell, in linear light:\n'
                    'what a dithered pattern is meant to look like from a step back.\n\n' + blur_text + '\n\n'
                    '## Far cells\n\nCells more than 20 CIEDE2000 from the reference: a colour that does not belong there.\n\n'
                    + far_text + '\n\n' + summary + '\n\n'
                    'The pictures:\n\n' + '\n'.join(f'- {r[0]}: {r[1]}' for r in rows) + '\n')
    return 0 if not (worse or dither_not_better or dither_mean_worse or far_worse) and gain >= 0.10 else 1


if __name__ == '__main__':
    sys.exit(main())
