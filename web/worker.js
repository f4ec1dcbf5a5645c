// The page's worker: it runs the tool (WebAssembly) on its in-memory file
// system, off the page's main thread, and answers the page's requests with
// the tool's console text, exit statuses, files and decoded pictures. Every
// rule about the game's data is the tool's; this script only runs commands,
// reads what they write and keeps the work of the session in the browser's
// own storage.
'use strict';

// slotCount, hex2, checkRounds, countingFiles, readSlotListing and readCheck
// come from the pure modules joined before this script (names.mjs,
// batch.mjs, lines.mjs). The tool's answers are read only in its program
// form (/lines); its console text is passed on to be shown as it is.
const work = '/work';     // the image as edited, and the portrait files of it
const staging = '/patch'; // the image as opened, for a patch of the edits
const probing = '/probe'; // a file given as a ROM image, looked at by the tool
const firstShown = 42;    // the slots whose cells the page shows first, at any width

const state = {
  tool: null,
  name: '',               // the image's file name, as the user's file has it
  original: null,         // its bytes as opened
  slots: [],              // per slot: what /display /slots says of it
  bitmaps: [],            // per slot: the bitmap /dump wrote for it, as now (what the page draws)
  bmpCurrent: false,      // portraits/*.bmp are the dump of the image as it is now
  pngCurrent: false,      // portraits/*.png are too
  inserted: false,        // the image has been through /insert since it was opened
  probe: null,            // the file the tool last accepted as an image, not yet opened
};

// ---- The tool -------------------------------------------------------------

// The console text of the command running: standard output and error, as
// bytes, in a buffer that grows as needed and is reused by every command.
const output = { bytes: new Uint8Array(1 << 16), length: 0 };

function keep(c) {
  if (c === null) return;
  if (output.length === output.bytes.length) {
    const grown = new Uint8Array(2 * output.bytes.length);
    grown.set(output.bytes);
    output.bytes = grown;
  }
  output.bytes[output.length++] = c;
}

// The browser compiles each of the program's functions the first time it
// runs: a run on a file that is no image, while the page waits for its
// user, compiles the program's start and its reading of an image's file.
const started = { timings: {} };  // the worker's start, timed from its own
async function startTool() {
  let step = performance.now();
  state.tool = await createTvn({
    preRun: [(module) => module.FS.init(null, keep, keep)],
    print: () => {},
    printErr: () => {},
  });
  step = lap(started.timings, 'start: the program compiled and started', step);
  freshFolder(probing);
  writeFile(`${probing}/none.sfc`, new Uint8Array(4096));
  run(['/display', '/slots', '/lines', 'none.sfc'], probing);
  freshFolder(probing);
  lap(started.timings, 'start: its first run', step);
}

// Runs the tool with args in folder cwd: its console text, as a console
// shows it, and its exit status.
function run(args, cwd = work) {
  const tool = state.tool;
  output.length = 0;
  tool.FS.chdir(cwd);
  const stack = tool.stackSave();  // an exit leaves the C stack where it was
  let status;
  try {
    status = tool.callMain(args);
  } finally {
    tool.stackRestore(stack);
  }
  return { status, text: asConsoleShows(new TextDecoder().decode(output.bytes.subarray(0, output.length))) };
}

const fs = () => state.tool.FS;
const exists = (path) => fs().analyzePath(path).exists;
const readFile = (path) => fs().readFile(path);
const writeFile = (path, bytes) => fs().writeFile(path, bytes);

function removeTree(path) {
  if (!exists(path)) return;
  const node = fs().stat(path);
  if (fs().isDir(node.mode)) {
    for (const entry of fs().readdir(path)) {
      if (entry !== '.' && entry !== '..') removeTree(`${path}/${entry}`);
    }
    fs().rmdir(path);
  } else {
    fs().unlink(path);
  }
}

function freshFolder(path) {
  fs().chdir('/');  // a folder in use cannot be removed
  removeTree(path);
  fs().mkdir(path);
}

const portraitPath = (slot, extension) => `portraits/${hex2(slot)}.${extension}`;

// Text as a console shows it: a carriage return starts its line again.
function asConsoleShows(text) {
  return text.split('\n').map((line) => line.slice(line.lastIndexOf('\r') + 1)).join('\n');
}

// ---- Opening an image -------------------------------------------------------

// A run of /display /slots /lines in folder: what the tool says of the image.
function listSlots(cwd = work, name = state.name) {
  const result = run(['/display', '/slots', '/lines', name], cwd);
  return { ...readSlotListing(result.text), raw: result.text };
}

// A portrait file as the dump writes it, the tool's own 8-bit indexed
// bitmap (the pixel array at the offset the file header gives, bottom row
// first, the colour table after the info header), as RGBA rows top first;
// entry 0 transparent when seeThrough, else drawn in its colour.
function bitmapPixels(bmp, seeThrough = false) {
  const word = (at) => bmp[at] | (bmp[at + 1] << 8) | (bmp[at + 2] << 16) | (bmp[at + 3] << 24);
  const at = word(10);
  const table = 14 + word(14);
  const pixels = new Uint8ClampedArray(48 * 56 * 4);
  for (let y = 0; y < 56; ++y) {
    for (let x = 0; x < 48; ++x) {
      const entry = bmp[at + (55 - y) * 48 + x];
      const to = 4 * (y * 48 + x);
      pixels[to] = bmp[table + 4 * entry + 2];
      pixels[to + 1] = bmp[table + 4 * entry + 1];
      pixels[to + 2] = bmp[table + 4 * entry];
      pixels[to + 3] = seeThrough && entry === 0 ? 0 : 255;
    }
  }
  return pixels;
}

// A dumped portrait as a picture the page draws: the bitmap's own pixels,
// with no PNG to encode in the tool nor to decode in the browser.
const decodePortrait = (bmp) => createImageBitmap(new ImageData(bitmapPixels(bmp), 48, 56));

// The dumped bitmaps of the image in folder, for the slots that hold one.
function readDumpedPortraits(slots, cwd = work) {
  return slots.map((s, slot) => (s.holds === 'rom' ? readFile(`${cwd}/${portraitPath(slot, 'bmp')}`) : null));
}

// The time of each step, in ms, sent back with the answer.
function lap(timings, what, since) {
  const now = performance.now();
  timings[what] = now - since;
  return now;
}

// A file the user gave as a ROM image, looked at by the tool in a folder of
// its own: the session open now is not touched. When the tool accepts it, it
// waits there for open (or the next probe). headerless: the file without
// its first 512 bytes, which the tool said are a copier header.
function probe({ name, bytes, headerless = false }) {
  const timings = {};
  const step = performance.now();
  const given = headerless ? bytes.slice(512) : bytes;
  freshFolder(probing);
  writeFile(`${probing}/${name}`, given);
  const listing = listSlots(probing, name);
  lap(timings, 'open: /display /slots /lines', step);
  const answer = { name, status: listing.status, messages: listing.messages, image: listing.image, timings };
  if (listing.status !== 0 || !listing.format) {
    freshFolder(probing);
    state.probe = null;
    return { ...answer, accepted: false };
  }
  state.probe = { name, bytes: given, slots: listing.slots, headerless };  // the page moved them here
  return { ...answer, accepted: true, slots: listing.slots };
}

// Decodes the pictures of the slots from to to-1 of files.
const decodeSome = (files, from, to) => Promise.all(files.map((bmp, slot) => (bmp && slot >= from && slot < to ? decodePortrait(bmp) : null)));

// Opens the image the last probe accepted: its dump, the first cells'
// pictures told first. The image's file moves from the probe's folder.
async function openImage(_, tell) {
  const timings = {};
  let step = performance.now();
  const probed = state.probe;
  if (!probed) return { opened: false, status: -1, text: 'no image was looked at', timings };
  state.probe = null;
  state.name = probed.name;
  state.original = probed.bytes;
  freshFolder(work);
  fs().rename(`${probing}/${state.name}`, `${work}/${state.name}`);
  tell({ slots: probed.slots });  // the page lays out its grid meanwhile
  const dump = run(['/dump', state.name]);
  step = lap(timings, 'open: /dump', step);
  if (dump.status !== 0) {
    return { opened: false, status: dump.status, text: dump.text, timings };
  }
  state.slots = probed.slots;
  state.bmpCurrent = true;
  state.pngCurrent = false;
  state.inserted = false;
  state.bitmaps = readDumpedPortraits(state.slots);
  const first = await decodeSome(state.bitmaps, 0, firstShown);
  tell({ pictures: first }, first.filter((p) => p));
  step = lap(timings, 'open: the first pictures', step);
  const pictures = await decodeSome(state.bitmaps, firstShown, slotCount);
  lap(timings, 'open: the other pictures', step);
  return { opened: true, status: dump.status, text: dump.text, slots: state.slots, pictures, timings };
}

// While the user looks, the PNGs of the image are dumped and the commands a
// replacement runs are run once on a copy of the image and its files, so
// that the browser has compiled them by then.
function warmUp() {
  bringBitmapsUpToDate();
  bringPngsUpToDate();
  const scratch = '/warm';
  freshFolder(scratch);
  writeFile(`${scratch}/${state.name}`, readFile(`${work}/${state.name}`));
  const files = (extension) => state.bitmaps.map((bmp, slot) => (bmp ? { slot, extension, bytes: dumpedFile(slot, extension) } : null))
    .filter((file) => file);
  for (const extension of ['png', 'bmp']) {
    const png = extension === 'png' ? ['/png'] : [];
    runOnFiles(files(extension), ['/check', ...png, '/lines', state.name], scratch);
    runOnFiles(files(extension), ['/insert', ...png, state.name], scratch);
  }
  run(['/display', '/slots', '/lines', state.name], scratch);
  freshFolder(scratch);
  return {};
}

// ---- Replacing portraits ----------------------------------------------------

// A command of one portrait format (/check, /insert, /dump, with /png or
// without) with the other format's files set aside meanwhile: the worker
// keeps the dumps of both, one of them behind the image at times, and the
// tool refuses a slot whose BMP and PNG show different portraits.
function runOneFormat(extension, args, cwd = work) {
  const folder = `${cwd}/portraits`;
  const aside = `${cwd}/other-format`;
  const other = extension === 'png' ? '.bmp' : '.png';
  const moved = exists(folder) ? fs().readdir(folder).filter((entry) => entry.endsWith(other)) : [];
  if (moved.length > 0 && !exists(aside)) fs().mkdir(aside);
  for (const entry of moved) fs().rename(`${folder}/${entry}`, `${aside}/${entry}`);
  try {
    return run(args, cwd);
  } finally {
    for (const entry of moved) fs().rename(`${aside}/${entry}`, `${folder}/${entry}`);
  }
}

// A command that reads portrait files (/check, /insert, with /png or
// without) run on the files given alone, { slot, extension, bytes } each:
// the tool takes the files that are there, and the dumps in portraits/ are
// set aside meanwhile, so that it reads no other file.
function runOnFiles(files, args, cwd = work) {
  const folder = `${cwd}/portraits`;
  const aside = `${cwd}/dumped`;
  if (exists(folder)) fs().rename(folder, aside);
  fs().mkdir(folder);
  try {
    for (const file of files) writeFile(`${cwd}/${portraitPath(file.slot, file.extension)}`, file.bytes);
    return run(args, cwd);
  } finally {
    fs().chdir('/');
    removeTree(folder);
    if (exists(aside)) fs().rename(aside, folder);
  }
}

// A dump of the image as it is now into a folder emptied of the format's
// files first: the worker knows what they held, and a dump over files that
// differ from the image would keep them under backup names.
function dumpAfresh(extension, cwd = work) {
  const folder = `${cwd}/portraits`;
  if (exists(folder)) {
    for (const entry of fs().readdir(folder)) if (entry.includes(`.${extension}`)) fs().unlink(`${folder}/${entry}`);
  }
  return runOneFormat(extension, extension === 'png' ? ['/dump', '/png', state.name] : ['/dump', state.name], cwd);
}

// After an insert: the dumps of the image before it set aside whole, for
// outOfTheWay to remove once the cells are drawn; the next dump needs to
// remove nor to move no file.
const stale = `${work}/stale`;
function dumpsStale() {
  fs().chdir('/');
  if (exists(stale)) removeTree(stale);
  if (exists(`${work}/portraits`)) fs().rename(`${work}/portraits`, stale);
  state.bmpCurrent = false;
  state.pngCurrent = false;
}

function outOfTheWay() {
  fs().chdir('/');
  if (exists(stale)) removeTree(stale);
}

function bringBitmapsUpToDate() {
  if (state.bmpCurrent) return;
  dumpAfresh('bmp');
  state.bmpCurrent = true;
}

function bringPngsUpToDate() {
  if (state.pngCurrent) return;
  dumpAfresh('png');
  state.pngCurrent = true;
}

// The portrait file of a slot as the dump of the image as it is now wrote it.
function dumpedFile(slot, extension) {
  const path = `${work}/${portraitPath(slot, extension)}`;
  return exists(path) ? readFile(path) : null;
}

// A batch of files, { name, slot, extension, bytes, byName } each, in the
// order given. Each is checked by the tool against the image as it is before
// the batch, all files of a format in one run of /check /lines (a slot's
// second file of a format in a second run); of a slot's accepted files the
// last counts; those that would change the image are then inserted, the
// bitmaps first (/insert), then the PNGs (/insert /png) into the image the
// bitmaps made, as a user of the console program would. Each command reads
// only the batch's files (runOnFiles). The bitmaps are dumped again from the
// edited image. Tells, per file, its slot, the tool's verdict and its
// messages, and the pictures of the slots that changed; then answers the
// listing of the edited image.
async function replacePortraits({ portraits }, tell) {
  const timings = {};
  let step = performance.now();
  const verdicts = [];
  const messages = [];
  const shown = [];
  for (const round of checkRounds(portraits)) {
    const { extension } = round;
    const result = runOnFiles(round.files.map((index) => portraits[index]),
                              extension === 'png' ? ['/check', '/png', '/lines', state.name] : ['/check', '/lines', state.name]);
    const check = readCheck(result.text);
    round.files.forEach((index) => {
      const record = check.files[portraits[index].slot];
      verdicts[index] = record ? record.verdict : 'refused';
      messages[index] = record ? record.messages : [`the tool gave no verdict (exit status ${check.status})`];
      shown.push(`${portraits[index].name} as ${portraitPath(portraits[index].slot, extension)}: ${verdicts[index]}`
                 + `${messages[index].length ? `\n${messages[index].join('\n')}` : ''}`);
    });
  }
  step = lap(timings, 'replace: /check /lines', step);
  const counting = countingFiles(portraits, verdicts);
  const changing = [...counting.values()].filter((index) => verdicts[index] === 'changes');
  const bitmaps = changing.filter((index) => portraits[index].extension === 'bmp');
  const pngs = changing.filter((index) => portraits[index].extension === 'png');
  const inserted = [];
  if (bitmaps.length > 0) inserted.push(runOnFiles(bitmaps.map((index) => portraits[index]), ['/insert', state.name]));
  if (pngs.length > 0) inserted.push(runOnFiles(pngs.map((index) => portraits[index]), ['/insert', '/png', state.name]));
  step = lap(timings, 'replace: /insert', step);
  const changed = [];
  let status = 0;
  for (const result of inserted) {
    shown.push(result.text.split('\n').filter((line) => line !== '').join('\n'));
    if (result.status !== 0) status = result.status;
  }
  if (inserted.length > 0) {
    dumpsStale();
    state.inserted = true;
    bringBitmapsUpToDate();
    step = lap(timings, 'replace: /dump', step);
    const bitmaps = readDumpedPortraits(state.slots);
    await Promise.all(bitmaps.map(async (bmp, slot) => {
      if (!bmp || sameBytes(bmp, state.bitmaps[slot])) return;
      changed.push({ slot, picture: await decodePortrait(bmp) });
    }));
    state.bitmaps = bitmaps;
    step = lap(timings, 'replace: decode', step);
  }
  const results = portraits.map((p, index) => ({
    name: p.name, slot: p.slot, byName: p.byName, verdict: verdicts[index], messages: messages[index],
    counts: counting.get(p.slot) === index,
  }));
  // The page draws the cells while the listing is made.
  tell({ results, changed, text: shown.join('\n'), status }, changed.map(({ picture }) => picture));
  if (inserted.length > 0) {
    state.slots = listSlots().slots;
    lap(timings, 'replace: /display /slots /lines', step);
    outOfTheWay();
  }
  return { slots: state.slots, timings };
}

// Whether two files hold the same bytes: compared four at a time where both
// lie at a multiple of four (as every file read from the file system does),
// a quarter of the steps before the browser has optimised the loop.
function sameBytes(a, b) {
  if (!a || !b || a.length !== b.length) return false;
  let from = 0;
  if (a.byteOffset % 4 === 0 && b.byteOffset % 4 === 0) {
    const words = a.length >> 2;
    const x = new Uint32Array(a.buffer, a.byteOffset, words);
    const y = new Uint32Array(b.buffer, b.byteOffset, words);
    for (let i = 0; i < words; ++i) if (x[i] !== y[i]) return false;
    from = words << 2;
  }
  for (let i = from; i < a.length; ++i) if (a[i] !== b[i]) return false;
  return true;
}

// Where each slot's entry 0 lies in its portrait: 48 x 56 bytes a slot, rows
// top first, 1 where the pixel is entry 0, read from the dumped bitmaps (the
// tool's own 8-bit indexed files: the pixel array at the offset the file
// header gives, bottom row first).
function entryZero() {
  const masks = [];
  for (let slot = 0; slot < slotCount; ++slot) {
    const bmp = state.bitmaps[slot];
    if (!bmp) {
      masks.push(null);
      continue;
    }
    const at = bmp[10] | (bmp[11] << 8) | (bmp[12] << 16) | (bmp[13] << 24);
    const mask = new Uint8Array(48 * 56);
    for (let y = 0; y < 56; ++y) {
      const row = at + (55 - y) * 48;
      for (let x = 0; x < 48; ++x) mask[y * 48 + x] = bmp[row + x] === 0 ? 1 : 0;
    }
    masks.push(mask);
  }
  return { masks };
}

// ---- Downloads ------------------------------------------------------------

function zipOf(extension) {
  const entries = {};
  for (let slot = 0; slot < slotCount; ++slot) {
    const path = `${work}/${portraitPath(slot, extension)}`;
    if (state.slots[slot].holds === 'rom' && exists(path)) entries[portraitPath(slot, extension)] = readFile(path);
  }
  return fflate.zipSync(entries);
}

// The console lines a patch shows: the patch's own and any refusal, not the
// progress lines nor those about the work-RAM slots, which no patch can hold.
function patchLines(text) {
  return text.split('\n')
    .filter((line) => line !== '' && !line.startsWith('inserting ') && !line.startsWith('Cannot insert compressed portrait '))
    .join('\n');
}

// The patch /insert /png /bps (or /ips) writes for the edits: the image as
// opened, with the portraits of the image as it is now.
function patchOf(format) {
  bringPngsUpToDate();
  freshFolder(staging);
  fs().mkdir(`${staging}/portraits`);
  writeFile(`${staging}/${state.name}`, state.original);
  for (let slot = 0; slot < slotCount; ++slot) {
    const png = state.bitmaps[slot] ? dumpedFile(slot, 'png') : null;
    if (png) writeFile(`${staging}/${portraitPath(slot, 'png')}`, png);
  }
  const before = new Set(fs().readdir(staging));
  const result = run(['/insert', '/png', `/${format}`, state.name], staging);
  const text = patchLines(result.text);
  if (result.status !== 0) return { status: result.status, text };
  // The patch is the one file the insert made (an image may itself be named "x.bps").
  const made = fs().readdir(staging).find((entry) => !before.has(entry));
  if (!made) return { status: result.status, text };
  return { status: 0, text, name: made, bytes: readFile(`${staging}/${made}`) };
}

// The edited image is what /insert gives with the portrait files: before any
// replacement, the dumped files themselves (which leave every portrait as it
// is, bit 15 of the colour words included, as the console program's insert
// does).
function editedImage() {
  if (!state.inserted) {
    bringPngsUpToDate();
    const result = runOneFormat('png', ['/insert', '/png', state.name]);
    if (result.status !== 0) return { status: result.status, text: patchLines(result.text) };
    state.inserted = true;
  }
  return { status: 0, text: '', name: state.name, bytes: readFile(`${work}/${state.name}`) };
}

function portraitFile(slot, extension) {
  if (!state.slots[slot] || state.slots[slot].holds !== 'rom') {
    return { status: -1, text: `slot ${hex2(slot)} holds no portrait in the image` };
  }
  if (extension === 'bmp') bringBitmapsUpToDate();
  else bringPngsUpToDate();
  const path = `${work}/${portraitPath(slot, extension)}`;
  return { status: 0, text: '', name: `${hex2(slot)}.${extension}`, bytes: readFile(path) };
}

const makers = {
  rom: () => editedImage(),
  bps: () => patchOf('bps'),
  ips: () => patchOf('ips'),
  'zip-png': () => { bringPngsUpToDate(); return { status: 0, text: '', name: 'portraits-png.zip', bytes: zipOf('png') }; },
  'zip-bmp': () => { bringBitmapsUpToDate(); return { status: 0, text: '', name: 'portraits-bmp.zip', bytes: zipOf('bmp') }; },
  sheet: () => {
    const { status, text } = run(['/sheet', state.name]);
    if (status !== 0) return { status, text };
    return { status: 0, text, name: 'portraits.png', bytes: readFile(`${work}/portraits.png`) };
  },
  png: (slot) => portraitFile(slot, 'png'),
  bmp: (slot) => portraitFile(slot, 'bmp'),
};

function download({ kind, slot }) {
  if (state.slots.length === 0) return { status: -1, text: 'no image is open' };
  return makers[kind](slot);
}

// ---- Zips of portraits ------------------------------------------------------

// The files of a zip, by their names in it (folders left out).
function unzip({ bytes }) {
  try {
    const entries = fflate.unzipSync(bytes);
    return { files: Object.entries(entries).filter(([path]) => !path.endsWith('/')).map(([path, data]) => ({ path, bytes: data })) };
  } catch (error) {
    return { error: String(error && error.message ? error.message : error) };
  }
}

// ---- The session, kept in the browser's own storage -------------------------

const store = { name: 'tvn', version: 1, objects: 'session', key: 'last' };

function database() {
  return new Promise((resolve, reject) => {
    const request = indexedDB.open(store.name, store.version);
    request.onupgradeneeded = () => request.result.createObjectStore(store.objects);
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
}

async function transact(mode, act) {
  const db = await database();
  try {
    return await new Promise((resolve, reject) => {
      const transaction = db.transaction(store.objects, mode);
      const request = act(transaction.objectStore(store.objects));
      transaction.oncomplete = () => resolve(request.result);
      transaction.onerror = () => reject(transaction.error);
      transaction.onabort = () => reject(transaction.error);
    });
  } finally {
    db.close();
  }
}

// One saved state, for a resume: the image as opened and as it is now, and
// what the page shows of each slot (records), with the time and the count of
// replaced slots it names in its offer.
let remembering = Promise.resolve();
function remember({ records = [], replaced = 0 } = {}) {
  if (!state.name) return remembering;
  const edited = state.inserted ? readFile(`${work}/${state.name}`) : state.original;
  const session = { name: state.name, original: state.original, edited, inserted: state.inserted, records, replaced, time: Date.now() };
  remembering = remembering.then(() => transact('readwrite', (objects) => objects.put(session, store.key)))
    .catch(() => {});
  return remembering;
}

// Opens a saved state as it was: the edited image in the work folder, its
// portraits; the portraits as opened from the image as opened, beside.
async function resume({ session }, tell) {
  const timings = {};
  let step = performance.now();
  state.probe = null;
  state.name = session.name;
  state.original = session.original;
  freshFolder(work);
  writeFile(`${work}/${state.name}`, session.edited);
  const listing = listSlots();
  if (listing.status !== 0) return { opened: false, status: listing.status, text: listing.messages.join('\n'), timings };
  const dump = run(['/dump', state.name]);
  if (dump.status !== 0) return { opened: false, status: dump.status, text: dump.text, timings };
  state.slots = listing.slots;
  state.bmpCurrent = true;
  state.pngCurrent = false;
  state.inserted = session.inserted ?? !sameBytes(session.edited, session.original);  // (an older page's state: compared)
  state.bitmaps = readDumpedPortraits(state.slots);
  step = lap(timings, 'resume: list and dump', step);
  const pictures = await decodeSome(state.bitmaps, 0, slotCount);
  step = lap(timings, 'resume: decode', step);
  let opened = listing.slots;
  let before = pictures.slice();
  if (state.inserted) {
    const scratch = '/opened';
    freshFolder(scratch);
    writeFile(`${scratch}/${state.name}`, state.original);
    opened = listSlots(scratch).slots;
    run(['/dump', state.name], scratch);
    const originals = readDumpedPortraits(opened, scratch);
    before = await Promise.all(originals.map((bmp, slot) => (bmp && !sameBytes(bmp, state.bitmaps[slot]) ? decodePortrait(bmp) : null)));
    freshFolder(scratch);
    step = lap(timings, 'resume: the portraits as opened', step);
  }
  return { opened: true, status: 0, text: dump.text, slots: state.slots, openedSlots: opened, pictures, before, timings };
}

async function recall() {
  try {
    const session = await transact('readonly', (objects) => objects.get(store.key));
    return { session: session && session.edited ? session : null };  // a saved state, not an older page's replay
  } catch (error) {
    return { session: null };
  }
}

async function forget() {
  await remembering;
  try {
    await transact('readwrite', (objects) => objects.delete(store.key));
  } catch (error) { /* nothing kept */ }
  return {};
}

// ---- Requests ----------------------------------------------------------------

const operations = {
  probe,
  open: async (request, tell) => {
    const answer = await openImage(request, tell);
    if (answer.opened) remember();
    return answer;
  },
  remember: (request) => { remember(request); return {}; },
  warmUp, replace: replacePortraits, download, unzip, recall, forget, resume, entryZero,
  remembered: async () => { await remembering; return { timings: started.timings }; },
};

// What an answer hands over rather than copies.
function transfers(answer) {
  const list = [];
  for (const pictures of [answer.pictures, answer.before]) {
    if (pictures) for (const picture of pictures) if (picture && !list.includes(picture)) list.push(picture);
  }
  return list;
}

// One request at a time, in the order they came: each command needs the
// file system as the one before left it.
let queue = startTool();
self.onmessage = (event) => {
  const { id, op, ...request } = event.data;
  queue = queue.then(async () => {
    try {
      const tell = (progress, moved = []) => self.postMessage({ id, progress }, moved);
      const answer = await operations[op](request, tell);
      self.postMessage({ id, answer }, transfers(answer));
    } catch (error) {
      self.postMessage({ id, error: String(error && error.message ? error.message : error) });
    }
  });
};
