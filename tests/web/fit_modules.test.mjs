// The fit view's pure parts, without a browser: the crop box's geometry and
// the reading of /fit's program lines.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { portraitSized, heightFor, largestWidth, moveBox, resizeBox, boxAfterKey, keyStep, cellOfPoint, pointOfCell, viewScale }
  from '../../web/fit_geometry.mjs';
import { readFit, readFits } from '../../web/fit_lines.mjs';

const inside = (box, picture) => box.x >= 0 && box.y >= 0 && box.x + box.w <= picture.width && box.y + box.h <= picture.height;
const at48to56 = (box) => box.h === heightFor(box.w);

test('the largest 48:56 box of a picture', () => {
  const cases = [[4000, 3000, 2571], [900, 700, 600], [48, 56, 48], [3000, 4000, 3000], [1, 1, 1], [10, 100, 10], [6, 7, 6]];
  for (const [width, height, w] of cases) {
    assert.equal(largestWidth(width, height), w, `${width} x ${height}`);
    assert.ok(heightFor(w) <= height, `${width} x ${height}: its height fits`);
  }
});

test('a moved box stops at the edges and keeps its size', () => {
  const picture = { width: 900, height: 700 };
  const box = { x: 150, y: 0, w: 600, h: 700 };
  const cases = [[10, 0, 160, 0], [-200, 0, 0, 0], [400, 50, 300, 0], [0, -5, 150, 0]];
  for (const [dx, dy, x, y] of cases) {
    assert.deepEqual(moveBox(box, dx, dy, picture), { x, y, w: 600, h: 700 }, `by ${dx}, ${dy}`);
  }
});

test('a resized box stays at 48:56 and inside the picture', () => {
  const picture = { width: 900, height: 700 };
  const start = { x: 300, y: 200, w: 240, h: 280 };
  const cases = [
    // w asked, anchor, what must hold
    [300, 'corner', { x: 300, y: 200, w: 300, h: 350 }],
    [2000, 'corner', { x: 300, y: 200, w: 428, h: 499 }],   // stopped by the bottom edge from its top left
    [2000, 'corner', { x: 100, y: 140, w: 480, h: 560 }, { x: 100, y: 140, w: 240, h: 280 }],  // right to the bottom edge
    [1, 'corner', { x: 300, y: 200, w: 12, h: 14 }],         // never below the smallest box
    [2000, 'centre', { x: 120, y: 0, w: 600, h: 700 }],      // as large as the picture allows, slid inside
    [120, 'centre', { x: 360, y: 270, w: 120, h: 140 }],
  ];
  for (const [w, anchor, expected, from = start] of cases) {
    const box = resizeBox(from, w, picture, anchor);
    assert.deepEqual(box, expected, `${w} about the ${anchor}`);
    assert.ok(inside(box, picture) && at48to56(box), `${w} about the ${anchor}`);
  }
});

test('the keys move and resize the box', () => {
  const picture = { width: 4000, height: 3000 };
  const box = { x: 714, y: 0, w: 2571, h: 3000 };
  assert.equal(keyStep(picture, false), 40);
  assert.equal(keyStep(picture, true), 400);
  assert.equal(keyStep({ width: 48, height: 56 }, false), 1);
  assert.deepEqual(boxAfterKey(box, 'ArrowLeft', 40, picture), { ...box, x: 674 });
  assert.deepEqual(boxAfterKey(box, 'ArrowUp', 40, picture), box, 'already at the top');
  const smaller = boxAfterKey(box, '-', 400, picture);
  assert.ok(inside(smaller, picture) && at48to56(smaller) && smaller.w === 2171);
  for (const key of ['+', '=']) assert.equal(boxAfterKey(smaller, key, 40, picture).w, 2211, `${key} enlarges it`);
  for (const key of ['-', '_']) assert.equal(boxAfterKey(smaller, key, 40, picture).w, 2131, `${key} makes it smaller`);
  const back = boxAfterKey(smaller, '+', 4000, picture);
  assert.equal(back.w, 2571, 'no larger than the picture allows');
  assert.ok(inside(back, picture));
  assert.equal(boxAfterKey(box, 'a', 40, picture), null);
});

test('a click on a portrait cell is a picture point in that cell', () => {
  for (const box of [{ x: 714, y: 0, w: 2571, h: 3000 }, { x: 10, y: 20, w: 48, h: 56 }, { x: 0, y: 0, w: 97, h: 113 },
    { x: 5, y: 5, w: 60, h: 70 }]) {
    for (let cy = 0; cy < 56; ++cy) {
      for (let cx = 0; cx < 48; ++cx) {
        const point = pointOfCell(box, cx, cy);
        assert.deepEqual(cellOfPoint(box, point.x, point.y), { x: cx, y: cy }, `${JSON.stringify(box)} cell ${cx},${cy}`);
      }
    }
  }
  // A box smaller than the portrait: a pixel spans several cells; every cell's point, the last column's and row's too, in it.
  for (const box of [{ x: 3, y: 4, w: 12, h: 14 }, { x: 0, y: 0, w: 20, h: 23 }, { x: 7, y: 9, w: 47, h: 55 }]) {
    for (let cy = 0; cy < 56; ++cy) {
      for (let cx = 0; cx < 48; ++cx) {
        const point = pointOfCell(box, cx, cy);
        assert.ok(cellOfPoint(box, point.x, point.y), `${JSON.stringify(box)} cell ${cx},${cy}: ${point.x},${point.y} in the box`);
      }
    }
  }
  assert.equal(cellOfPoint({ x: 10, y: 10, w: 48, h: 56 }, 9, 10), null, 'outside the box');
  assert.equal(cellOfPoint({ x: 10, y: 10, w: 48, h: 56 }, 58, 10), null, 'past its right edge');
});

test('the picture on screen', () => {
  assert.equal(viewScale({ width: 4000, height: 3000 }, 560, 420), 0.14);
  assert.equal(viewScale({ width: 48, height: 56 }, 560, 420), 7, 'a small picture in whole multiples');
  assert.equal(viewScale({ width: 10, height: 10 }, 560, 420), 8);
});

test('what /fit /lines says', () => {
  const made = readFit('format\ttvn-lines\t1\nfitted\t4000\t3000\t6\t714\t0\t2571\t3000\tportraits/05.bmp\t31\t435\tfitted\tface\t2\t1500\t900\t700\t700'
    + '\tFitted photo.jpg (4000 x 3000 pixels, turned upright, crop 714,0,2571,3000) into portraits/05.bmp: 31 colours, 435 see-through pixels\n'
    + 'end\t0\n');
  assert.equal(made.status, 0);
  assert.deepEqual(made.fitted, { width: 4000, height: 3000, orientation: 6, crop: { x: 714, y: 0, w: 2571, h: 3000 },
                                  path: 'portraits/05.bmp', colours: 31, seeThrough: 435, asItIs: false,
                                  framing: 'face', faces: 2, face: { x: 1500, y: 900, w: 700, h: 700 } });
  assert.match(made.messages[0], /^Fitted photo.jpg/);
  const refused = readFit('format\ttvn-lines\t1\r\nend\t64\tERROR: the crop box 1,1,9000,2 does not lie inside a.jpg\r\n');
  assert.equal(refused.fitted, null);
  assert.equal(refused.status, 64);
  assert.deepEqual(refused.messages, ['ERROR: the crop box 1,1,9000,2 does not lie inside a.jpg']);
  assert.equal(readFit('fitted\t48\t56\t1\t0\t0\t48\t56\tportraits/05.png\t12\t0\tas-is\tmiddle\t0\t0\t0\t0\t0\nend\t0\n').fitted.asItIs, true);
  assert.equal(readFit('fitted\t48\t56\t1\t0\t0\t48\t56\tportraits/05.png\t12\t0\tas-is\tmiddle\t0\t0\t0\t0\t0\nend\t0\n').fitted.face, null);
});

test('what /fit /lines of several pictures says, picture by picture', () => {
  const fits = readFits(['format\ttvn-lines\t1',
    'picture\t05 Smith.jpg\t05', 'fitted\t200\t180\t1\t23\t0\t154\t180\tportraits/05.bmp\t31\t0\tfitted\tmiddle\t0\t0\t0\t0\t0\tFitted 05 Smith.jpg',
    'picture\t05 (1).jpg\t05', 'refused\t65\tERROR: 05 (1).jpg is for slot 05, which 05 Smith.jpg took in this run: one picture a slot',
    'picture\tteam.jpg\tnone', 'refused\t65\tERROR: team.jpg is for no slot',
    'picture\ta9 x.gif.bmp\tA9', 'note\tWARNING: a long one', 'refused\t66\tERROR: cannot read a9 x.gif.bmp',
    'fits\t1\t3\t0', 'end\t65', ''].join('\r\n'));
  assert.equal(fits.status, 65);
  assert.deepEqual(fits.counts, { fitted: 1, refused: 3, passed: 0 });
  assert.deepEqual(fits.pictures.map((p) => [p.path, p.slot, p.status, p.messages.length]),
                   [['05 Smith.jpg', 5, 0, 1], ['05 (1).jpg', 5, 65, 1], ['team.jpg', -1, 65, 1], ['a9 x.gif.bmp', 0xA9, 66, 2]]);
  assert.deepEqual(fits.pictures[0].fitted.crop, { x: 23, y: 0, w: 154, h: 180 });
  assert.equal(fits.pictures[0].fitted.path, 'portraits/05.bmp');
  assert.equal(fits.pictures[1].fitted, null);
  assert.match(fits.pictures[1].messages[0], /which 05 Smith.jpg took in this run: one picture a slot$/);
});

test('a PNG or BMP of a portrait\'s size goes to the insert, any other to the fit view', () => {
  const png = (w, h) => {
    const b = new Uint8Array(33);
    b.set([0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52]);
    new DataView(b.buffer).setUint32(16, w);
    new DataView(b.buffer).setUint32(20, h);
    return b;
  };
  const bmp = (w, h, header = 40) => {
    const b = new Uint8Array(54);
    b.set([0x42, 0x4D]);
    new DataView(b.buffer).setUint32(14, header, true);
    new DataView(b.buffer).setInt32(18, w, true);
    new DataView(b.buffer).setInt32(22, h, true);
    return b;
  };
  const cases = [
    [png(48, 56), true], [png(800, 600), false], [png(56, 48), false], [bmp(48, 56), true], [bmp(48, -56), true],
    [bmp(4000, 3000), false], [bmp(48, 56, 12), true], [new Uint8Array([0x89, 0x50]), true], [new Uint8Array(0), true],
    [new TextEncoder().encode('not a picture at all, just some words'), true],
  ];
  cases.forEach(([bytes, sized], i) => assert.equal(portraitSized(bytes), sized, `case ${i}`));
});
