// The page's worker: it runs the tool (WebAssembly) on its in-memory file
// system, off the page's main thread, and answers the page's requests with
// the tool's console text, exit statuses, files and decoded pictures. Every
// rule about the game's data is the tool's; this script only runs commands,
// reads what they write and keeps the work of the session in the browser's
// own storage.
'use strict';

const slotCount = 170;
const work = '/work';     // the image as edited, and the portrait files of it
const staging = '/patch'; // the image as opened, for a patch of the edits
const firstShown = 42;    // the slots whose cells the page shows first, at any width

const state = {
  tool: null,
  name: '',               // the image's file name, as the user's file has it
  original: null,         // its bytes as opened
  slots: [],              // per slot: what /display /slots says of it
  files: [],              // per slot: the PNG bytes /dump /png wrote for it, as now
  bmpCurrent: false,      // portraits/*.bmp are the dump of the image as it is now
  inserted: false,        // the image has been through /insert since it was opened
  batches: [],            // the files given, batch by batch, for a resume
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

async function startTool() {
  state.tool = await createTvn({
    preRun: [(module) => module.FS.init(null, keep, keep)],
    print: () => {},
    printErr: () => {},
  });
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

const hex2 = (slot) => slot.toString(16).toUpperCase().padStart(2, '0');
const portraitPath = (slot, extension) => `portraits/${hex2(slot)}.${extension}`;

// Text as a console shows it: a carriage return starts its line again.
function asConsoleShows(text) {
  return text.split('\n').map((line) => line.slice(line.lastIndexOf('\r') + 1)).join('\n');
}

// ---- Opening an image -------------------------------------------------------

// What /display /slots prints: "00 rom 0C0000 7FFF:F8F8F8 ..." a slot.
function readSlotListing(text) {
  const slots = [];
  for (const line of text.split('\n')) {
    const match = /^([0-9A-F]{2}) (rom|ram|zero|outside) ([0-9A-F]+)((?: [0-9A-F]{4}:[0-9A-F]{6})*)$/.exec(line);
    if (!match) continue;
    const colours = match[4].trim() === '' ? [] : match[4].trim().split(' ').map((pair) => {
      const [word, rgb] = pair.split(':');
      return { word, rgb };
    });
    slots[parseInt(match[1], 16)] = { holds: match[2], where: match[3], colours };
  }
  return slots;
}

// Each slot's listing line.
function listSlots() {
  const files = run(['/display', '/slots', state.name]);
  return { status: files.status, text: files.text, slots: readSlotListing(files.text) };
}

// Each slot's SNES address, as "/m" lists it.
function addresses() {
  return { addresses: readSlotListing(run(['/display', '/slots', '/m', state.name]).text).map((s) => s.where) };
}

// The browser's own PNG decoder: WebCodecs' where there is one (several times
// faster for many small pictures), else createImageBitmap.
async function decodePortrait(bytes) {
  if (typeof ImageDecoder === 'function') {
    const decoder = new ImageDecoder({ data: bytes, type: 'image/png', colorSpaceConversion: 'none' });
    const { image } = await decoder.decode();
    const bitmap = await createImageBitmap(image);  // far quicker to draw than the frame itself
    image.close();
    decoder.close();
    return bitmap;
  }
  return createImageBitmap(new Blob([bytes], { type: 'image/png' }),
                           { premultiplyAlpha: 'none', colorSpaceConversion: 'none' });
}

// The dumped PNGs of the image as it is now, for the slots that hold one.
function readDumpedPortraits() {
  return state.slots.map((s, slot) => (s.holds === 'rom' ? readFile(`${work}/${portraitPath(slot, 'png')}`) : null));
}

// The time of each step, in ms, sent back with the answer.
function lap(timings, what, since) {
  const now = performance.now();
  timings[what] = now - since;
  return now;
}

async function openImage({ name, bytes }, tell) {
  const timings = {};
  let step = performance.now();
  state.name = name;
  state.original = bytes;
  state.batches = [];
  freshFolder(work);
  writeFile(`${work}/${state.name}`, bytes);
  const listing = listSlots();
  step = lap(timings, 'open: /display /slots', step);
  if (listing.status !== 0) {
    state.slots = [];
    return { opened: false, status: listing.status, text: listing.text, timings };
  }
  tell({ slots: listing.slots });  // the page lays out its grid meanwhile
  const dump = run(['/dump', '/png', state.name]);
  step = lap(timings, 'open: /dump /png', step);
  if (dump.status !== 0) {
    state.slots = [];
    return { opened: false, status: dump.status, text: dump.text, timings };
  }
  state.slots = listing.slots;
  state.bmpCurrent = false;
  state.inserted = false;
  state.files = readDumpedPortraits();
  // The first cells' pictures first: those the page shows at once.
  const decode = (from, to) => Promise.all(state.files.map((png, slot) => (png && slot >= from && slot < to ? decodePortrait(png) : null)));
  const first = await decode(0, firstShown);
  tell({ pictures: first }, first.filter((p) => p));
  step = lap(timings, 'open: decode the first PNGs', step);
  const pictures = await decode(firstShown, slotCount);
  lap(timings, 'open: decode the other PNGs', step);
  return { opened: true, status: dump.status, text: dump.text, slots: state.slots, pictures, timings };
}

// While the user looks, the commands a replacement runs are run once on a
// copy of the image, so that the browser has compiled them by then.
function warmUp() {
  const scratch = '/warm';
  freshFolder(scratch);
  writeFile(`${scratch}/${state.name}`, state.original);
  run(['/dump', '/png', state.name], scratch);
  run(['/check', '/png', state.name], scratch);
  run(['/insert', '/png', state.name], scratch);
  freshFolder(scratch);
  return {};
}

// ---- Replacing portraits ----------------------------------------------------

// The lines /check printed about one file (they name it) or its slot.
function linesAbout(text, slot, path) {
  const slotWords = `portrait 0x${hex2(slot)} `;
  return text.split('\n').filter((line) => line.includes(path) || line.includes(slotWords));
}

function bringBitmapsUpToDate() {
  if (state.bmpCurrent) return;
  run(['/dump', state.name]);
  state.bmpCurrent = true;
}

// Each file, in the order given, is checked exactly as /check checks it,
// with the files accepted before it in place: a refused file changes nothing,
// and of two accepted files for one slot the later one counts. The accepted
// ones are then inserted (the bitmaps first, as /insert and then
// /insert /png would), and every portrait is dumped again from the edited
// image. Tells, per file, its slot, whether it was accepted and the tool's
// lines about it, and the pictures of the slots that changed; then answers
// the listing of the edited image.
async function replacePortraits({ portraits }, tell) {
  const timings = {};
  const started = performance.now();
  let step = started;
  const pending = new Map();  // slot -> { extension, bytes }: the file to insert
  const results = [];
  const shown = [];
  let lastStatus = 0;
  for (const { name, slot, extension, bytes } of portraits) {
    const path = portraitPath(slot, extension);
    if (extension === 'bmp') bringBitmapsUpToDate();
    const full = `${work}/${path}`;
    const current = exists(full) ? readFile(full) : null;
    writeFile(full, bytes);
    const check = run(extension === 'png' ? ['/check', '/png', state.name] : ['/check', state.name]);
    const lines = linesAbout(check.text, slot, path);
    lastStatus = check.status;
    shown.push(`${name} as ${path}: exit status ${check.status}${lines.length ? `\n${lines.join('\n')}` : ''}`);
    const accepted = check.status === 0 && state.slots[slot].holds === 'rom';
    if (accepted) {
      const earlier = pending.get(slot);
      if (earlier && earlier.extension !== extension) {
        // The earlier file of the other format no longer counts: its folder
        // gets the dump of the image again before that format's insert.
        const other = `${work}/${portraitPath(slot, earlier.extension)}`;
        if (earlier.current) writeFile(other, earlier.current);
        else removeTree(other);
      }
      pending.set(slot, { extension, bytes, current: earlier && earlier.extension === extension ? earlier.current : current });
    } else if (current) {
      writeFile(full, current);  // a refused file changes nothing
    } else {
      removeTree(full);
    }
    results.push({ name, slot, path, accepted, status: check.status, lines });
  }
  step = lap(timings, 'replace: /check', step);
  const bitmaps = [...pending].filter(([, p]) => p.extension === 'bmp');
  const pngs = [...pending].filter(([, p]) => p.extension === 'png');
  const inserted = [];
  if (bitmaps.length > 0) {
    inserted.push(run(['/insert', state.name]));
    if (pngs.length > 0) {
      run(['/dump', '/png', state.name]);  // the PNGs of the image the bitmaps made
      for (const [slot, p] of pngs) writeFile(`${work}/${portraitPath(slot, 'png')}`, p.bytes);
    }
  }
  if (pngs.length > 0) inserted.push(run(['/insert', '/png', state.name]));
  step = lap(timings, 'replace: /insert', step);
  const changed = [];
  if (inserted.length > 0) {
    state.bmpCurrent = false;
    state.inserted = true;
    run(['/dump', '/png', state.name]);
    step = lap(timings, 'replace: /dump /png', step);
    const files = readDumpedPortraits();
    await Promise.all(files.map(async (png, slot) => {
      if (!png || sameBytes(png, state.files[slot])) return;
      changed.push({ slot, picture: await decodePortrait(png) });
    }));
    state.files = files;
    step = lap(timings, 'replace: decode', step);
    for (const result of inserted) {
      if (result.status !== 0) {
        shown.push(result.text);
        lastStatus = result.status;
      }
    }
  }
  // The page draws the cells while the listing is made.
  tell({ results, changed, text: shown.join('\n'), status: lastStatus }, changed.map(({ picture }) => picture));
  if (inserted.length > 0) {
    state.slots = listSlots().slots;
    lap(timings, 'replace: /display /slots', step);
  }
  state.batches.push(portraits);
  remember();
  return { slots: state.slots, timings };
}

function sameBytes(a, b) {
  if (!a || !b || a.length !== b.length) return false;
  for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) return false;
  return true;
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
  freshFolder(staging);
  fs().mkdir(`${staging}/portraits`);
  writeFile(`${staging}/${state.name}`, state.original);
  for (let slot = 0; slot < slotCount; ++slot) {
    if (state.files[slot]) writeFile(`${staging}/${portraitPath(slot, 'png')}`, state.files[slot]);
  }
  const result = run(['/insert', '/png', `/${format}`, state.name], staging);
  const text = patchLines(result.text);
  if (result.status !== 0) return { status: result.status, text };
  const made = fs().readdir(staging).find((entry) => entry.endsWith(`.${format}`) && entry !== state.name);
  if (!made) return { status: result.status, text };
  return { status: 0, text, name: made, bytes: readFile(`${staging}/${made}`) };
}

// The edited image is what /insert gives with the portrait files: before any
// replacement, the dumped files themselves (which clear bit 15 of the colour
// words, as the console program's insert does).
function editedImage() {
  if (!state.inserted) {
    const result = run(['/insert', '/png', state.name]);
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
  const path = `${work}/${portraitPath(slot, extension)}`;
  return { status: 0, text: '', name: `${hex2(slot)}.${extension}`, bytes: readFile(path) };
}

const makers = {
  rom: () => editedImage(),
  bps: () => patchOf('bps'),
  ips: () => patchOf('ips'),
  'zip-png': () => ({ status: 0, text: '', name: 'portraits-png.zip', bytes: zipOf('png') }),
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

// The image as opened and every batch of files given since, for a resume.
let remembering = Promise.resolve();
function remember() {
  const session = { name: state.name, original: state.original, batches: state.batches.slice() };
  remembering = remembering.then(() => transact('readwrite', (objects) => objects.put(session, store.key)))
    .catch(() => {});
  return remembering;
}

async function recall() {
  try {
    const session = await transact('readonly', (objects) => objects.get(store.key));
    return { session: session || null };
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
  open: async (request, tell) => {
    const answer = await openImage(request, tell);
    if (answer.opened) remember();
    return answer;
  },
  warmUp, addresses, replace: replacePortraits, download, unzip, recall, forget,
  remembered: async () => { await remembering; return {}; },
};

// What an answer hands over rather than copies.
function transfers(answer) {
  const list = [];
  if (answer.pictures) for (const picture of answer.pictures) if (picture) list.push(picture);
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
