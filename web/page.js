// The page's script: it moves bytes between the user and the tool, runs the
// tool's own commands on an in-memory file system, and draws what they give.
// Every rule about the game's data (tables, formats, checks, colours) is the
// tool's; the script only reads its console text, its exit status and the
// files it writes.
'use strict';

const slotCount = 170;
const work = '/work';     // the image as edited, and the portrait files of it
const staging = '/patch'; // the image as opened, for a patch of the edits

const page = {
  tool: null,
  name: '',               // the image's file name, as the user's file has it
  original: null,         // its bytes as opened
  slots: [],              // per slot: what /display /slots says of it
  before: [],             // per slot: the portrait as opened (an ImageBitmap)
  after: [],              // per slot: the portrait the edited image holds
  files: [],              // per slot: the PNG bytes /dump /png wrote for it, as now
  notes: [],              // per slot: the tool's lines about the last file given for it
  states: [],             // per slot: data-state of its cell
  bmpCurrent: false,      // portraits/*.bmp are the dump of the image as it is now
  inserted: false,        // the image has been through /insert since it was opened
  selected: -1,
  cells: [],              // the grid's cells, by slot
  timings: {},
};
window.tvnTimings = page.timings;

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
  page.tool = await createTvn({
    preRun: [(module) => module.FS.init(null, keep, keep)],
    print: () => {},
    printErr: () => {},
  });
}

// Runs the tool with args in folder cwd: its console text and exit status.
function run(args, cwd = work) {
  const tool = page.tool;
  output.length = 0;
  tool.FS.chdir(cwd);
  const stack = tool.stackSave();  // an exit leaves the C stack where it was
  let status;
  try {
    status = tool.callMain(args);
  } finally {
    tool.stackRestore(stack);
  }
  return { status, text: new TextDecoder().decode(output.bytes.subarray(0, output.length)) };
}

const fs = () => page.tool.FS;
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

// ---- The console pane -------------------------------------------------------

// Text as a console shows it: a carriage return starts its line again.
function asConsoleShows(text) {
  return text.split('\n').map((line) => line.slice(line.lastIndexOf('\r') + 1)).join('\n');
}

function showConsole(text, status) {
  const pane = document.getElementById('console');
  pane.textContent = asConsoleShows(text);
  pane.dataset.status = String(status);
  document.getElementById('console-status').textContent = `exit status ${status}`;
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

// Each slot's listing line; with "/m" (once the SNES addresses are asked
// for) its SNES address as well.
function listSlots() {
  const files = run(['/display', '/slots', page.name]);
  const slots = readSlotListing(files.text);
  if (files.status === 0 && snesAddresses()) addSnesAddresses(slots);
  return { status: files.status, text: files.text, slots };
}

function addSnesAddresses(slots) {
  if (slots.length === 0 || slots[0].address !== undefined) return;
  const addresses = readSlotListing(run(['/display', '/slots', '/m', page.name]).text);
  slots.forEach((s, i) => { s.address = addresses[i].where; });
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
  return page.slots.map((s, slot) => (s.holds === 'rom' ? readFile(`${work}/${portraitPath(slot, 'png')}`) : null));
}

// The time of each step of the last open and the last replacement, in ms.
function lap(what, since) {
  const now = performance.now();
  page.timings[what] = now - since;
  return now;
}

async function openImage(file) {
  const started = performance.now();
  let step = started;
  const bytes = new Uint8Array(await file.arrayBuffer());
  step = lap('open: read the file', step);
  page.name = file.name.replace(/[/\\]/g, '_') || 'rom_name.sfc';
  page.original = bytes;
  freshFolder(work);
  writeFile(`${work}/${page.name}`, bytes);
  const listing = listSlots();
  step = lap('open: /display /slots', step);
  if (listing.status !== 0) {
    showConsole(listing.text, listing.status);
    showNothing();
    return;
  }
  const dump = run(['/dump', '/png', page.name]);
  step = lap('open: /dump /png', step);
  showConsole(dump.text, dump.status);
  if (dump.status !== 0) {
    showNothing();
    return;
  }
  page.slots = listing.slots;
  page.bmpCurrent = false;
  page.inserted = false;
  page.files = readDumpedPortraits();
  page.before = await Promise.all(page.files.map((png) => (png ? decodePortrait(png) : null)));
  page.after = page.before.slice();
  step = lap('open: decode the PNGs', step);
  page.notes = new Array(slotCount).fill('');
  page.states = page.slots.map((s) => ({ rom: 'rom', ram: 'ram', zero: 'ram', outside: 'outside' })[s.holds]);
  page.selected = -1;
  buildGrid();
  lap('open: draw the grid', step);
  lap('open', started);
  document.body.dataset.opened = page.name;
  delete document.body.dataset.warm;
  setTimeout(warmUp, 0);
}

// While the user looks, the commands a replacement runs are run once on a
// copy of the image, so that the browser has compiled them by then.
function warmUp() {
  const scratch = '/warm';
  freshFolder(scratch);
  writeFile(`${scratch}/${page.name}`, page.original);
  run(['/dump', '/png', page.name], scratch);
  run(['/check', '/png', page.name], scratch);
  run(['/insert', '/png', page.name], scratch);
  freshFolder(scratch);
  document.body.dataset.warm = page.name;
}

function showNothing() {
  page.slots = [];
  document.getElementById('grid').replaceChildren();
  document.getElementById('detail').hidden = true;
  document.querySelector('nav.downloads').hidden = true;
  document.getElementById('portrait-files').disabled = true;
  document.getElementById('show-before').disabled = true;
  delete document.body.dataset.opened;
}

// ---- The grid -------------------------------------------------------------

const why = { ram: 'in work RAM: not in the image', zero: 'at offset 0: not in the image',
              outside: 'past the end of the image' };

function buildGrid() {
  const grid = document.getElementById('grid');
  const cells = [];
  for (let slot = 0; slot < slotCount; ++slot) {
    const s = page.slots[slot];
    const cell = document.createElement('button');
    cell.type = 'button';
    cell.className = 'cell';
    cell.dataset.slot = hex2(slot);
    cell.tabIndex = slot === 0 ? 0 : -1;
    cell.setAttribute('aria-selected', 'false');
    if (s.holds === 'rom') {
      const canvas = document.createElement('canvas');
      canvas.width = 48;  // drawn at the portrait's own size, shown twice as large with hard edges
      canvas.height = 56;
      cell.append(canvas);
    } else {
      const empty = document.createElement('span');
      empty.className = 'empty';
      empty.textContent = why[s.holds];
      cell.append(empty);
    }
    const label = document.createElement('span');
    label.className = 'label';
    label.textContent = hex2(slot);
    const where = document.createElement('span');
    where.className = 'where';
    const note = document.createElement('span');
    note.className = 'note';
    cell.append(label, where, note);
    cells.push(cell);
  }
  page.cells = cells;
  grid.replaceChildren(...cells);
  for (let slot = 0; slot < slotCount; ++slot) drawCell(slot);
  document.querySelector('nav.downloads').hidden = false;
  document.getElementById('portrait-files').disabled = false;
  document.getElementById('show-before').disabled = false;
  document.getElementById('detail').hidden = true;
}

const cellOf = (slot) => page.cells[slot];

// The cell an event happened in, by its slot; -1 outside every cell.
function slotOfEvent(event) {
  const cell = event.target.closest('#grid .cell');
  return cell ? parseInt(cell.dataset.slot, 16) : -1;
}

function wireGrid() {
  const grid = document.getElementById('grid');
  grid.addEventListener('click', (event) => {
    const slot = slotOfEvent(event);
    if (slot >= 0) select(slot);
  });
  grid.addEventListener('keydown', (event) => {
    const slot = slotOfEvent(event);
    if (slot >= 0) moveFocus(event, slot);
  });
  grid.addEventListener('dragover', (event) => {
    const slot = slotOfEvent(event);
    if (slot < 0) return;
    event.preventDefault();
    for (const cell of page.cells) cell.classList.toggle('drop-target', cell === cellOf(slot));
  });
  grid.addEventListener('dragleave', () => { for (const cell of page.cells) cell.classList.remove('drop-target'); });
  grid.addEventListener('drop', (event) => {
    const slot = slotOfEvent(event);
    if (slot < 0) return;
    for (const cell of page.cells) cell.classList.remove('drop-target');
    event.preventDefault();
    event.stopPropagation();
    takeDroppedFiles([...event.dataTransfer.files], slot);
  });
}
const showingBefore = () => document.getElementById('show-before').checked;
const snesAddresses = () => document.getElementById('snes-addresses').checked;

function drawPicture(canvas, picture) {
  const context = canvas.getContext('2d', { alpha: false });  // portraits are opaque
  context.imageSmoothingEnabled = false;
  context.clearRect(0, 0, canvas.width, canvas.height);
  if (picture) context.drawImage(picture, 0, 0, canvas.width, canvas.height);  // whole multiples: no smoothing
}

// Where a slot lies, as the listing gives it: a file offset, or (with "/m",
// and always for a slot the image does not hold) its SNES address.
function whereText(slot) {
  const s = page.slots[slot];
  if (s.holds === 'rom' || s.holds === 'outside') return snesAddresses() ? `$${s.address}` : `0x${s.where}`;
  return `$${s.where}`;
}

function drawCell(slot) {
  const cell = cellOf(slot);
  const canvas = cell.querySelector('canvas');
  if (canvas) drawPicture(canvas, showingBefore() ? page.before[slot] : page.after[slot]);
  cell.dataset.state = page.states[slot];
  cell.querySelector('.where').textContent = whereText(slot);
  cell.querySelector('.note').textContent = page.notes[slot];
  cell.setAttribute('aria-label', `Slot ${hex2(slot)}, ${page.states[slot]}`);
}

function select(slot) {
  if (page.selected >= 0) cellOf(page.selected).setAttribute('aria-selected', 'false');
  page.selected = slot;
  const cell = cellOf(slot);
  cell.setAttribute('aria-selected', 'true');
  for (const other of page.cells) other.tabIndex = -1;
  cell.tabIndex = 0;
  drawDetail();
}

function drawDetail() {
  const slot = page.selected;
  const detail = document.getElementById('detail');
  if (slot < 0) {
    detail.hidden = true;
    return;
  }
  const s = page.slots[slot];
  detail.hidden = false;
  document.getElementById('detail-title').textContent = `Slot ${hex2(slot)}`;
  const where = s.holds === 'rom' || s.holds === 'outside'
    ? (snesAddresses() ? `SNES address $${s.address}` : `ROM file offset 0x${s.where}`)
    : `SNES address $${s.where}`;
  document.getElementById('detail-where').textContent = `${where}${s.holds === 'rom' ? '' : ` (${why[s.holds]})`}`;
  drawPicture(document.getElementById('detail-picture'),
              s.holds === 'rom' ? (showingBefore() ? page.before[slot] : page.after[slot]) : null);
  const palette = document.getElementById('palette');
  palette.replaceChildren(...s.colours.map((colour, index) => {
    const item = document.createElement('li');
    const swatch = document.createElement('span');
    swatch.className = 'swatch';
    swatch.style.background = `#${colour.rgb}`;
    item.title = `entry ${index}: #${colour.rgb}`;
    item.append(swatch, `${String(index).padStart(2, '0')} ${colour.word}`);
    return item;
  }));
  for (const id of ['download-png', 'download-bmp']) {
    document.getElementById(id).hidden = s.holds !== 'rom';
  }
  document.getElementById('download-png').download = `${hex2(slot)}.png`;
  document.getElementById('download-bmp').download = `${hex2(slot)}.bmp`;
}

// Arrow keys move between cells, a row being as many cells as fit across.
function moveFocus(event, slot) {
  const cells = page.cells;
  const top = cells[0].offsetTop;
  let across = cells.findIndex((cell) => cell.offsetTop !== top);
  if (across < 0) across = cells.length;
  const step = { ArrowLeft: -1, ArrowRight: 1, ArrowUp: -across, ArrowDown: across,
                 Home: -slot, End: slotCount - 1 - slot }[event.key];
  if (step === undefined) return;
  event.preventDefault();
  const next = Math.min(slotCount - 1, Math.max(0, slot + step));
  for (const cell of cells) cell.tabIndex = -1;
  cells[next].tabIndex = 0;
  cells[next].focus();
}

// ---- Replacing portraits ----------------------------------------------------

// The slot a dropped file is for: its name, as the dump names the files.
function slotOfName(name) {
  const match = /^([0-9A-Fa-f]{2})\.(png|bmp)$/i.exec(name);
  if (!match) return -1;
  const slot = parseInt(match[1], 16);
  return slot < slotCount ? slot : -1;
}

const extensionOf = (name) => (/\.(png|bmp)$/i.exec(name) || [])[1]?.toLowerCase();

// Files dropped on the page (on a cell: onSlot, which names a portrait file).
async function takeDroppedFiles(files, onSlot = -1) {
  const portraits = [];
  let image = null;
  for (const file of files) {
    const extension = extensionOf(file.name);
    const slot = onSlot >= 0 && extension ? onSlot : slotOfName(file.name);
    if (slot >= 0 && page.slots.length > 0) portraits.push({ file, slot, extension });
    else image = file;
  }
  if (image) {
    await openImage(image);
    return;
  }
  if (portraits.length > 0) await replacePortraits(portraits);
}

// The lines /check printed about one file (they name it) or its slot.
function linesAbout(text, slot, path) {
  const slotWords = `portrait 0x${hex2(slot)} `;
  return asConsoleShows(text).split('\n').filter((line) => line.includes(path) || line.includes(slotWords)).join('\n');
}

function bringBitmapsUpToDate() {
  if (page.bmpCurrent) return;
  run(['/dump', page.name]);
  page.bmpCurrent = true;
}

// Each file is checked exactly as /check checks it; the accepted ones are
// then inserted, and every portrait is dumped again from the edited image.
async function replacePortraits(portraits) {
  const started = performance.now();
  const accepted = { bmp: new Map(), png: new Map() };
  const shown = [];
  let lastStatus = 0;
  const contents = await Promise.all(portraits.map(({ file }) => file.arrayBuffer()));
  let step = lap('replace: read the files', started);
  for (const [index, { file, slot, extension }] of portraits.entries()) {
    const bytes = new Uint8Array(contents[index]);
    const path = portraitPath(slot, extension);
    if (extension === 'bmp') bringBitmapsUpToDate();
    const full = `${work}/${path}`;
    const current = page.slots[slot].holds === 'rom' && exists(full) ? readFile(full) : null;
    writeFile(full, bytes);
    const check = run(extension === 'png' ? ['/check', '/png', page.name] : ['/check', page.name]);
    const lines = linesAbout(check.text, slot, path);
    lastStatus = check.status;
    shown.push(`${file.name} as ${path}: exit status ${check.status}${lines ? `\n${lines}` : ''}`);
    if (page.slots[slot].holds !== 'rom') {
      if (current === null) removeTree(full);
      page.notes[slot] = lines;
      continue;
    }
    if (check.status === 0) {
      accepted[extension].set(slot, bytes);
      page.states[slot] = 'replaced';
      page.notes[slot] = lines || `${file.name}: inserted`;
    } else {
      if (current) writeFile(full, current);  // a refused file changes nothing
      else removeTree(full);
      if (extension === 'bmp') accepted.bmp.delete(slot);
      else accepted.png.delete(slot);
      page.states[slot] = 'refused';
      page.notes[slot] = lines;
    }
  }
  step = lap('replace: /check', step);
  const changed = new Set(portraits.map(({ slot }) => slot));  // the cells to draw again
  const inserted = [];
  if (accepted.bmp.size > 0) {
    inserted.push(run(['/insert', page.name]));
    if (accepted.png.size > 0) run(['/dump', '/png', page.name]);  // the PNGs of the image the BMPs made
  }
  if (accepted.png.size > 0) {
    for (const [slot, bytes] of accepted.png) writeFile(`${work}/${portraitPath(slot, 'png')}`, bytes);
    inserted.push(run(['/insert', '/png', page.name]));
  }
  step = lap('replace: /insert', step);
  if (inserted.length > 0) {
    page.bmpCurrent = false;
    page.inserted = true;
    run(['/dump', '/png', page.name]);
    step = lap('replace: /dump /png', step);
    const listing = listSlots();
    page.slots = listing.slots;
    step = lap('replace: /display /slots', step);
    const files = readDumpedPortraits();
    await Promise.all(files.map(async (png, slot) => {
      if (!png || sameBytes(png, page.files[slot])) return;
      page.after[slot] = await decodePortrait(png);
      changed.add(slot);
    }));
    page.files = files;
    step = lap('replace: decode', step);
    for (const result of inserted) {
      if (result.status !== 0) {
        shown.push(result.text);
        lastStatus = result.status;
      }
    }
  }
  for (const slot of changed) drawCell(slot);
  if (page.selected >= 0) drawDetail();
  showConsole(shown.join('\n'), lastStatus);
  lap('replace', started);
}

function sameBytes(a, b) {
  if (!a || !b || a.length !== b.length) return false;
  for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) return false;
  return true;
}

// ---- Downloads ------------------------------------------------------------

// Each control makes its bytes when it is clicked, just before the download.
function offer(link, bytes, name, type = 'application/octet-stream') {
  if (link.href.startsWith('blob:')) URL.revokeObjectURL(link.href);
  link.href = URL.createObjectURL(new Blob([bytes], { type }));
  if (name) link.download = name;
}

function zipOf(extension) {
  const entries = {};
  for (let slot = 0; slot < slotCount; ++slot) {
    const path = `${work}/${portraitPath(slot, extension)}`;
    if (page.slots[slot].holds === 'rom' && exists(path)) entries[portraitPath(slot, extension)] = readFile(path);
  }
  return fflate.zipSync(entries);
}

// The patch /insert /png /bps (or /ips) writes for the edits: the image as
// opened, with the portraits of the image as it is now.
function patchOf(format) {
  freshFolder(staging);
  fs().mkdir(`${staging}/portraits`);
  writeFile(`${staging}/${page.name}`, page.original);
  for (let slot = 0; slot < slotCount; ++slot) {
    if (page.files[slot]) writeFile(`${staging}/${portraitPath(slot, 'png')}`, page.files[slot]);
  }
  const result = run(['/insert', '/png', `/${format}`, page.name], staging);
  showConsole(result.text.split('\n').filter((line) => !line.startsWith('inserting ')).join('\n'), result.status);
  const made = fs().readdir(staging).find((entry) => entry.endsWith(`.${format}`) && entry !== page.name);
  return made ? { name: made, bytes: readFile(`${staging}/${made}`) } : null;
}

// The edited image is what /insert gives with the portrait files: before any
// replacement, the dumped files themselves (which clear bit 15 of the colour
// words, as the console program's insert does).
function editedImage() {
  if (!page.inserted) {
    run(['/insert', '/png', page.name]);
    page.inserted = true;
  }
  return readFile(`${work}/${page.name}`);
}

const downloads = {
  'download-rom': (link) => offer(link, editedImage(), page.name),
  'download-bps': (link) => { const p = patchOf('bps'); if (p) offer(link, p.bytes, p.name); },
  'download-ips': (link) => { const p = patchOf('ips'); if (p) offer(link, p.bytes, p.name); },
  'download-zip-png': (link) => offer(link, zipOf('png'), null, 'application/zip'),
  'download-zip-bmp': (link) => { bringBitmapsUpToDate(); offer(link, zipOf('bmp'), null, 'application/zip'); },
  'download-sheet': (link) => {
    const result = run(['/sheet', page.name]);
    showConsole(result.text, result.status);
    if (result.status === 0) offer(link, readFile(`${work}/portraits.png`), 'portraits.png', 'image/png');
  },
  'download-png': (link) => offer(link, readFile(`${work}/${portraitPath(page.selected, 'png')}`), null, 'image/png'),
  'download-bmp': (link) => {
    bringBitmapsUpToDate();
    offer(link, readFile(`${work}/${portraitPath(page.selected, 'bmp')}`), null, 'image/bmp');
  },
};

// ---- Start ------------------------------------------------------------------

function wire() {
  wireGrid();
  document.getElementById('rom-file').addEventListener('change', (event) => {
    const [file] = event.target.files;
    if (file) openImage(file);
    event.target.value = '';
  });
  document.getElementById('portrait-files').addEventListener('change', (event) => {
    const files = [...event.target.files];
    event.target.value = '';
    const portraits = files.map((file) => ({ file, slot: slotOfName(file.name), extension: extensionOf(file.name) }));
    const unnamed = portraits.filter((p) => p.slot < 0).map((p) => p.file.name);
    if (unnamed.length > 0) showConsole(`not named as the dump names the portraits (05.png, 05.bmp): ${unnamed.join(', ')}`, '');
    const named = portraits.filter((p) => p.slot >= 0);
    if (named.length > 0) replacePortraits(named);
  });
  for (const id of ['snes-addresses', 'show-before']) {
    document.getElementById(id).addEventListener('change', () => {
      if (page.slots.length === 0) return;
      if (snesAddresses()) addSnesAddresses(page.slots);
      for (let slot = 0; slot < slotCount; ++slot) drawCell(slot);
      drawDetail();
    });
  }
  for (const [id, make] of Object.entries(downloads)) {
    const link = document.getElementById(id);
    link.addEventListener('click', (event) => {
      if (page.slots.length === 0) {
        event.preventDefault();
        return;
      }
      make(link);
      if (!link.href.startsWith('blob:')) event.preventDefault();
    });
  }
  document.addEventListener('dragover', (event) => event.preventDefault());
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    takeDroppedFiles([...event.dataTransfer.files]);
  });
}

wire();
startTool().then(() => { document.body.dataset.ready = 'true'; });
