// The page's pure modules, without a browser: node --test tests/web/
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { slotOfName, slotOfPicture, kindOf, extensionOf, whyUnplaced } from '../../web/names.mjs';
import { placeBatch, checkRounds, countingFiles, summary, resultLine } from '../../web/batch.mjs';
import { readRecords, readSlotListing, readCheck } from '../../web/lines.mjs';

test('a file name to its slot', () => {
  const cases = [
    ['05.png', 5], ['05.bmp', 5], ['a9.PNG', 0xA9], ['portraits/0A.png', 0x0A], ['C:\\edits\\0B.bmp', 0x0B],
    ['05 (1).png', 5], ['05(2).png', 5], ['05-1.png', 5], ['05 - Copy.png', 5], ['05 - Copy (2).png', 5],
    ['05 copy.png', 5], ['05 Copy 3.bmp', 5],
    ['AA.png', -1], ['FF.png', -1], ['5.png', -1], ['005.png', -1], ['05.jpg', -1], ['05.png.txt', -1],
    ['portrait.png', -1], ['05 edited.png', -1], ['05_new.png', -1], ['.png', -1],
  ];
  for (const [name, slot] of cases) assert.equal(slotOfName(name), slot, name);
});

test('a picture\'s name to the slot it begins with', () => {
  const cases = [
    ['05.jpg', 5], ['05 Smith.png', 5], ['05 (1).jpg', 5], ['05-2.jpg', 5], ['a9-jones.webp', 0xA9], ['C:\\roster\\0B.gif', 0x0B],
    ['AA.jpg', -1], ['05Smith.jpg', -1], ['05_smith.jpeg', -1], ['face.jpg', -1], ['5 Smith.jpg', -1], ['005.jpg', -1],
    ['team photo.jpg', -1],
  ];
  for (const [name, slot] of cases) assert.equal(slotOfPicture(name), slot, name);
});

test('a file name to its kind', () => {
  const cases = [
    ['05.png', 'portrait'], ['photo.BMP', 'portrait'], ['mine.zip', 'zip'], ['face.jpg', 'picture'], ['face.JPEG', 'picture'],
    ['scan.webp', 'picture'], ['anim.gif', 'picture'], ['ANIM.GIF', 'picture'], ['rom_name.sfc', 'other'], ['game.smc', 'other'], ['notes.txt', 'other'], ['noextension', 'other'],
    ['.bps', 'other'],
  ];
  for (const [name, kind] of cases) assert.equal(kindOf(name), kind, name);
  assert.match(whyUnplaced('AA.png'), /no slot AA: the slots run from 00 to A9/);
  assert.match(whyUnplaced('portrait.png'), /its name is no slot/);
});

test('a batch placed: names decide, the cell places the one file without a slot name', () => {
  const cases = [
    // names, the cell dropped on, the portraits' [index, slot, byName], unplaced indices, pictures [index, slot], candidates
    [['05.png'], -1, [[0, 5, false]], [], [], []],
    [['05.png'], 0x13, [[0, 5, true]], [], [], []],
    [['05.png'], 5, [[0, 5, false]], [], [], []],
    [['05.png', '06.png'], 0x0A, [[0, 5, true], [1, 6, true]], [], [], []],
    [['portrait.png'], 0x0A, [[0, 0x0A, false]], [], [], []],
    [['portrait.png'], -1, [], [0], [], []],
    [['a.png', 'b.png'], 0x0A, [], [0, 1], [], []],
    [['05.png', 'mine.png'], 0x0A, [[0, 5, true], [1, 0x0A, false]], [], [], []],
    [['photo.jpg'], 0x0C, [], [], [[0, 0x0C]], []],
    [['photo.jpg'], -1, [], [], [[0, -1]], []],
    [['05 Smith.jpg', '0A.jpg', 'team.jpg'], 0x03, [], [], [[0, 5], [1, 0x0A], [2, 0x03]], []],
    [['05 Smith.jpg', 'team.jpg', 'other.jpg'], 0x03, [], [], [[0, 5], [1, -1], [2, -1]], []],
    [['05 Smith.png'], -1, [], [0], [], []],
    [['rom_name.sfc', '05.png'], -1, [[1, 5, false]], [], [], [0]],
    [['mine.zip', 'notes.txt'], -1, [], [], [], [1]],
  ];
  for (const [names, onSlot, portraits, unplaced, pictures, candidates] of cases) {
    const placed = placeBatch(names, onSlot);
    const what = `${names.join(', ')} on ${onSlot}`;
    assert.deepEqual(placed.portraits.map((p) => [p.index, p.slot, p.byName]), portraits, what);
    assert.deepEqual(placed.unplaced.map((u) => u.index), unplaced, what);
    assert.deepEqual(placed.pictures.map((p) => [p.index, p.slot]), pictures, what);
    assert.deepEqual(placed.candidates, candidates, what);
  }
  assert.deepEqual(placeBatch(['mine.zip']).zips, [0]);
  // A picture placed by the cell, not its name (a roster refuses it); a PNG whose name begins with a slot, to fit if it is no portrait's size.
  assert.deepEqual(placeBatch(['05 Smith.jpg', 'team.jpg'], 3).pictures.map((p) => p.byCell), [false, true]);
  assert.equal(placeBatch(['05 Smith.png']).unplaced[0].pictureSlot, 5);
});

test('the check runs of a batch: a format a run, a slot once a run', () => {
  const files = (list) => list.map(([slot, extension]) => ({ slot, extension }));
  const cases = [
    [[[5, 'png'], [6, 'png']], [['png', [0, 1]]]],
    [[[5, 'bmp'], [0x0B, 'bmp'], [5, 'png']], [['bmp', [0, 1]], ['png', [2]]]],
    [[[0x0A, 'png'], [0x0A, 'png'], [0x0B, 'png']], [['png', [0, 2]], ['png', [1]]]],
    [[[1, 'png'], [1, 'png'], [1, 'png']], [['png', [0]], ['png', [1]], ['png', [2]]]],
    [[], []],
  ];
  for (const [given, rounds] of cases) {
    assert.deepEqual(checkRounds(files(given)).map((r) => [r.extension, r.files]), rounds, JSON.stringify(given));
  }
  // A name's extension in any case: each file placed goes into a round.
  const names = ['05.PNG', '06.Bmp', '07.png', '0a.BMP'];
  assert.deepEqual(names.map(extensionOf), ['png', 'bmp', 'png', 'bmp']);
  const placed = placeBatch(names).portraits.map((p) => ({ slot: p.slot, extension: p.extension }));
  assert.deepEqual(checkRounds(placed).map((r) => [r.extension, r.files]), [['bmp', [1, 3]], ['png', [0, 2]]]);
});

test('of a slot\'s files the last accepted one counts', () => {
  const files = [{ slot: 5 }, { slot: 0x0B }, { slot: 5 }, { slot: 6 }, { slot: 6 }];
  const counting = countingFiles(files, ['changes', 'changes', 'unchanged', 'changes', 'refused']);
  assert.deepEqual([...counting.entries()].sort((a, b) => a[0] - b[0]), [[5, 2], [6, 3], [0x0B, 1]]);
});

test('a batch summed up, and a file\'s line', () => {
  const results = [];
  for (let i = 0; i < 150; ++i) results.push({ verdict: 'changes', counts: true });
  for (let i = 0; i < 4; ++i) results.push({ verdict: 'unchanged', counts: true });
  for (let i = 0; i < 15; ++i) results.push({ verdict: 'ram', counts: false });
  results.push({ verdict: 'refused', counts: false });
  assert.equal(summary(results).line, '150 replaced, 4 unchanged, 15 work-RAM slots skipped, 1 refused');
  const sums = [
    // the results [verdict, counts], the files not placed, the line
    [[['changes', false], ['changes', true]], 2, '1 replaced, 2 not placed'],
    [[['unchanged', false], ['changes', true]], 0, '1 replaced'],
    [[['changes', false], ['unchanged', true]], 0, '1 unchanged'],
    [[['zero', false], ['ram', false], ['changes', true]], 0, '1 replaced, 2 work-RAM slots skipped'],
    [[['zero', false]], 0, '1 work-RAM slot skipped'],
    [[['outside', false], ['outside', false]], 1, '2 slots past the image\'s end skipped, 1 not placed'],
  ];
  for (const [given, unplaced, line] of sums) {
    assert.equal(summary(given.map(([verdict, counts]) => ({ verdict, counts })), unplaced).line, line, JSON.stringify(given));
  }
  assert.equal(summary([]).line, 'nothing given');
  const lines = [
    [{ name: '05.png', slot: 5, verdict: 'changes', counts: true, byName: true }, '05.png replaced slot 05, as its name says'],
    [{ name: 'mine.png', slot: 0x0A, verdict: 'changes', counts: true }, 'mine.png replaced slot 0A'],
    [{ name: '05.png', slot: 5, verdict: 'unchanged', counts: true }, '05.png: slot 05 unchanged (the image already holds this portrait)'],
    [{ name: '06.png', slot: 6, verdict: 'refused', messages: ['ERROR: bad'] }, '06.png refused for slot 06: ERROR: bad'],
    [{ name: '07.png', slot: 7, verdict: 'ram', messages: [] }, '07.png not inserted: slot 07 is not in the image'],
    [{ name: '05.bmp', slot: 5, verdict: 'changes', counts: false }, '05.bmp: accepted, but a later file for slot 05 counts'],
    [{ name: '05.png', slot: 5, verdict: 'unchanged', counts: false }, '05.png: accepted, but a later file for slot 05 counts'],
    [{ name: '08.png', slot: 8, verdict: 'zero', messages: [] }, '08.png not inserted: slot 08 is not in the image'],
  ];
  for (const [result, line] of lines) assert.equal(resultLine(result), line);
});

test('the tool\'s program lines read', () => {
  const colours = Array.from({ length: 32 }, (_, i) => `${(0x100 + i).toString(16).toUpperCase().padStart(4, '0')}:08${i.toString(16).toUpperCase().padStart(2, '0')}00`);
  const listing = ['format\ttvn-lines\t1',
    'image\t8388608\tunheadered\tunexpected\texpected\tWARNING: big.sfc is not the expected size of 3145728 bytes',
    ['slot', '00', 'rom', '0C0000', '988000', ...colours].join('\t'),
    'slot\t01\tram\t000000\t7E2000',
    'slot\t02\toutside\t2FFA00\t5FFA00',
    'end\t0', ''].join('\r\n');
  const read = readSlotListing(listing);
  assert.equal(read.format, true);
  assert.equal(read.status, 0);
  assert.deepEqual(read.image, { size: 8388608, headered: false, expectedSize: false, identity: 'expected',
                                 warnings: ['WARNING: big.sfc is not the expected size of 3145728 bytes'] });
  assert.equal(read.slots[0].colours.length, 32);
  assert.deepEqual(read.slots[0].colours[31], { word: '011F', rgb: '081F00' });
  assert.deepEqual(read.slots[1], { holds: 'ram', offset: '000000', address: '7E2000', colours: [] });
  assert.equal(read.slots[2].holds, 'outside');

  const refused = readSlotListing('format\ttvn-lines\t1\nimage\t3146240\theadered\tunexpected\tunread\n'
                                  + 'end\t65\tERROR: Header detected, please remove first 512 bytes of h.smc\n');
  assert.equal(refused.status, 65);
  assert.equal(refused.image.headered, true);
  assert.deepEqual(refused.messages, ['ERROR: Header detected, please remove first 512 bytes of h.smc']);
  assert.equal(readSlotListing('ERROR: must specify rom name\n').format, false, 'console prose is no listing');

  const check = readCheck(['format\ttvn-lines\t1', 'image\t3145728\tunheadered\texpected\texpected',
    'file\t05\tportraits/05.png\tchanges\t0', 'file\t06\tportraits/06.png\trefused\t65\tERROR: one\tERROR: two',
    'file\t07\tportraits/07.png\tram\t0\tCannot insert compressed portrait 0x07 at SNES memory location $7E21C0',
    'checked\t1\t0\t1\t1', 'later\tkind', 'end\t65', ''].join('\n'));
  assert.equal(check.status, 65);
  assert.deepEqual(check.files[6], { path: 'portraits/06.png', verdict: 'refused', status: 65, messages: ['ERROR: one', 'ERROR: two'] });
  assert.equal(check.files[5].verdict, 'changes');
  assert.deepEqual(check.counts, { changes: 1, unchanged: 0, refused: 1, skipped: 1 });
  assert.equal(readRecords('later\tkind\n')[0].kind, 'unknown', 'a record of a later version is kept apart');
});

test('a name\'s tab, line feed, carriage return, backslash and stray bytes come back from their escapes', () => {
  const [image, end] = readRecords('image\t4194304\tunheadered\tunexpected\texpected'
    + '\tWARNING: a\\tb\\nc\\rd\\\\e\\x01f\\xFFg\\\\x41 is not the expected size of 3145728 bytes\n'
    + 'end\t66\tERROR: Cannot open rom file caf\u00e9\\\\\n');
  assert.deepEqual(image.messages, ['WARNING: a\tb\nc\rd\\e\u0001f\uFFFDg\\x41 is not the expected size of 3145728 bytes']);
  assert.deepEqual(end.fields, ['66']);
  assert.deepEqual(end.messages, ['ERROR: Cannot open rom file caf\u00e9\\']);
});
