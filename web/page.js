// The page's script: it moves bytes between the user and the page's worker,
// which runs the tool's own commands on an in-memory file system, and draws
// what they give. Every rule about the game's data (tables, formats, checks,
// colours) is the tool's; the script only shows its console text, its exit
// statuses, its files and its pictures. No WebAssembly runs on this thread.
'use strict';

const slotCount = 170;

const page = {
  name: '',               // the image's file name, as the user's file has it
  slots: [],              // per slot: what /display /slots says of it, as now
  opened: [],             // per slot: what it said when the image was opened
  addresses: null,        // per slot: its SNES address ("/m"), once asked for
  before: [],             // per slot: the portrait as opened (an ImageBitmap)
  after: [],              // per slot: the portrait the edited image holds
  notes: [],              // per slot: the tool's lines about the last file given for it
  states: [],             // per slot: data-state of its cell
  given: [],              // per slot: the name of the file inserted there, if any
  unsaved: 0,             // replacements since the edited image or a patch was last saved
  generation: 0,          // counts the changes to the image: a file made before one is stale
  selected: -1,
  cells: [],              // the grid's cells, by slot
  timings: {},
};
window.tvnTimings = page.timings;

const $ = (id) => document.getElementById(id);
const hex2 = (slot) => slot.toString(16).toUpperCase().padStart(2, '0');

// ---- The worker -------------------------------------------------------------

const worker = new Worker(URL.createObjectURL(new Blob([$('worker-source').textContent], { type: 'text/javascript' })));
const waiting = new Map();
let lastRequest = 0;
worker.onmessage = (event) => {
  const { id, answer, error, progress } = event.data;
  const { resolve, reject, told } = waiting.get(id);
  if (progress !== undefined) {
    told(progress);
    return;
  }
  waiting.delete(id);
  if (error !== undefined) reject(new Error(error));
  else resolve(answer);
};

// Sends the worker a request; its answer, once every request before it is
// done. told(progress) gets what the worker says on the way.
function ask(op, request = {}, transfer = [], told = () => {}) {
  const id = ++lastRequest;
  return new Promise((resolve, reject) => {
    waiting.set(id, { resolve, reject, told });
    worker.postMessage({ id, op, ...request }, transfer);
  });
}

// Resolves once the browser has painted what the script changed before it.
const painted = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));

// ---- What the user sees of the last action ------------------------------------

// The worker gives the tool's console text as a console shows it.
function showConsole(text, status) {
  const pane = $('console');
  pane.textContent = text;
  pane.dataset.status = String(status);
  $('console-status').textContent = `exit status ${status}`;
}

// The status line: what the last action did, a line per file. A refusal is
// announced at once, the rest when the reader is free.
function showStatus(lines, urgent = false) {
  const status = $('status');
  status.setAttribute('aria-live', urgent ? 'assertive' : 'polite');
  status.dataset.urgent = String(urgent);
  status.textContent = lines.join('\n');
}

// A line of the tool's about a file, for the status line: "has 33 colours ..."
// rather than "ERROR: portraits/06.png has 33 colours ...".
function toolWords(line, path) {
  const bare = line.replace(/^(ERROR|WARNING): /, '');
  return bare.startsWith(`${path} `) ? bare.slice(path.length + 1) : line;
}

// ---- Opening an image -------------------------------------------------------

// Opens an image file: the tool's listing, then its dump; the cells in sight
// are drawn first.
async function openImage(file, bytes = null) {
  const started = performance.now();
  if (bytes === null) {
    bytes = await readBytes(file);
    if (bytes === null) return false;
  }
  const name = file.name.replace(/[/\\]/g, '_') || 'rom_name.sfc';
  let step = lap('open: read the file', started);
  resetDownloads();
  // The grid is laid out from the listing while the worker dumps and decodes.
  let shown = null;
  const answer = await ask('open', { name, bytes }, [bytes.buffer], ({ slots, pictures }) => {
    if (slots) layOut(name, slots);
    if (pictures) {
      page.before = pictures;
      page.after = pictures.slice();
      shown = drawSeenPictures().then(painted)
        .then(() => lap('open: first cells painted', started));
    }
  });
  Object.assign(page.timings, answer.timings);
  step = performance.now();
  showConsole(answer.text, answer.status);
  if (!answer.opened) {
    showNothing();
    showStatus([`${name} not opened: ${firstLine(answer.text)}`], true);
    return false;
  }
  await shown;
  answer.pictures.forEach((picture, slot) => {
    if (picture) page.before[slot] = page.after[slot] = picture;
  });
  await drawSeenPictures();
  document.body.dataset.opened = page.name;
  showStatus([`${name} opened: ${page.states.filter((s) => s === 'rom').length} portraits in the image`]);
  step = lap('open: draw the pictures', step);
  await painted();
  lap('open: paint', step);
  lap('open: every picture', started);
  page.timings.open = page.timings['open: first cells painted'];
  delete document.body.dataset.warm;
  ask('warmUp').then(() => { document.body.dataset.warm = page.name; });
  return true;
}

// Shows the grid of an image's slots, as the listing gives them, before their
// pictures come.
function layOut(name, slots) {
  const started = performance.now();
  page.name = name;
  page.slots = slots;
  page.opened = slots;
  page.addresses = null;
  page.before = [];
  page.after = [];
  page.notes = new Array(slotCount).fill('');
  page.given = new Array(slotCount).fill('');
  page.states = slots.map((s) => heldState[s.holds]);
  page.selected = -1;
  page.unsaved = 0;
  $('resume').hidden = true;
  buildGrid();
  lap('open: lay out the grid', started);
  if (snesAddresses()) fetchAddresses().then(redrawAll);  // answered once the open is done
}

function firstLine(text) {
  return text.split('\n').find((line) => line.trim() !== '') || 'the tool said nothing';
}

// A file's bytes, or null when the browser cannot read it (that is said).
async function readBytes(file) {
  try {
    return new Uint8Array(await file.arrayBuffer());
  } catch (error) {
    showStatus([`Cannot read ${file.name}: ${error.message || error.name}. Nothing was changed.`], true);
    return null;
  }
}

// The time of each step of the last open and the last replacement, in ms.
function lap(what, since) {
  const now = performance.now();
  page.timings[what] = now - since;
  return now;
}

function showNothing() {
  page.slots = [];
  page.cells = [];
  page.selected = -1;
  page.unsaved = 0;
  $('grid').replaceChildren();
  $('detail').hidden = true;
  document.querySelector('nav.downloads').hidden = true;
  $('portrait-files').disabled = true;
  $('show-before').disabled = true;
  delete document.body.dataset.opened;
}

function redrawAll() {
  if (page.cells.length === 0) return;
  for (let slot = 0; slot < slotCount; ++slot) drawCell(slot);
  drawDetail();
}

async function fetchAddresses() {
  if (page.addresses === null) page.addresses = (await ask('addresses')).addresses;
}

// ---- The grid -------------------------------------------------------------

// A cell's state for what the listing says its slot holds.
const heldState = { rom: 'rom', ram: 'ram', zero: 'ram', outside: 'outside' };
const why = { ram: 'in work RAM: not in the image', zero: 'at offset 0: not in the image',
              outside: 'past the end of the image' };

function makeCell(slot) {
  const s = page.slots[slot];
  const cell = document.createElement('div');
  cell.setAttribute('role', 'option');
  cell.className = 'cell';
  cell.id = `slot-${hex2(slot)}`;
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
  const state = document.createElement('span');
  state.className = 'state';
  const where = document.createElement('span');
  where.className = 'where';
  const note = document.createElement('span');
  note.className = 'note';
  cell.append(label, state, where, note);
  return cell;
}

// The cells' pictures are drawn as they come into sight (and again when they
// change while in sight): opening or changing the image never draws the
// cells out of sight in one go.
const sight = { seen: new Set(), stale: new Set(), observer: null, drawnOnce: null };

function watchCells() {
  if (sight.observer) sight.observer.disconnect();
  sight.seen.clear();
  sight.stale = new Set(page.cells.keys());
  let first;
  sight.drawnOnce = new Promise((resolve) => { first = resolve; });
  sight.observer = new IntersectionObserver((entries) => {
    for (const entry of entries) {
      const slot = parseInt(entry.target.dataset.slot, 16);
      if (!entry.isIntersecting) {
        sight.seen.delete(slot);
        continue;
      }
      sight.seen.add(slot);
      if (sight.stale.has(slot)) drawCellPicture(slot);
    }
    first();
  }, { rootMargin: '300px 0px' });
  for (const cell of page.cells) sight.observer.observe(cell);
}

// The cells, in one go: their pictures follow as they come into sight.
function buildGrid() {
  page.cells = [];
  for (let slot = 0; slot < slotCount; ++slot) page.cells.push(makeCell(slot));
  $('grid').replaceChildren(...page.cells);
  for (let slot = 0; slot < slotCount; ++slot) drawCell(slot);
  document.querySelector('nav.downloads').hidden = false;
  $('portrait-files').disabled = false;
  $('show-before').disabled = false;
  drawDetail();
  watchCells();
}

const cellOf = (slot) => page.cells[slot];

// The cell an event happened in, by its slot; -1 outside every cell.
function slotOfEvent(event) {
  const cell = event.target.closest ? event.target.closest('#grid .cell') : null;
  return cell ? parseInt(cell.dataset.slot, 16) : -1;
}

function wireGrid() {
  const grid = $('grid');
  grid.addEventListener('click', (event) => {
    const slot = slotOfEvent(event);
    if (slot >= 0) select(slot);
  });
  grid.addEventListener('keydown', (event) => {
    const slot = slotOfEvent(event);
    if (slot < 0) return;
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      select(slot);
    } else if (event.key === 'Escape') {
      closeDetail();
    } else {
      moveFocus(event, slot);
    }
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
    takeFiles([...event.dataTransfer.files], slot);
  });
}
const showingBefore = () => $('show-before').checked;
const snesAddresses = () => $('snes-addresses').checked;

function drawPicture(canvas, picture) {
  const context = canvas.getContext('2d', { alpha: false });  // portraits are opaque
  context.imageSmoothingEnabled = false;
  context.clearRect(0, 0, canvas.width, canvas.height);
  if (picture) context.drawImage(picture, 0, 0, canvas.width, canvas.height);  // whole multiples: no smoothing
}

// Where a slot lies, as the listing gives it: a file offset, or (with "/m",
// and always for a slot the image does not hold) its SNES address.
function whereOf(slot, slots) {
  const s = slots[slot];
  if (s.holds !== 'rom' && s.holds !== 'outside') return { snes: true, at: s.where };
  return snesAddresses() && page.addresses ? { snes: true, at: page.addresses[slot] } : { snes: false, at: s.where };
}

const stateWords = { rom: '', ram: '', outside: '', replaced: 'replaced', refused: 'refused' };

// A cell's picture, once the worker has given it.
function drawCellPicture(slot) {
  const canvas = cellOf(slot).querySelector('canvas');
  const picture = showingBefore() ? page.before[slot] : page.after[slot];
  if (!canvas || !picture) return;
  drawPicture(canvas, picture);
  sight.stale.delete(slot);
}

async function drawSeenPictures() {
  await sight.drawnOnce;
  for (const slot of sight.seen) drawCellPicture(slot);
}

// What a cell shows: the image as it is now, or (with "Show the portraits as
// opened") as it was opened, before any file was given.
function drawCell(slot) {
  const cell = cellOf(slot);
  const before = showingBefore();
  const canvas = cell.querySelector('canvas');
  if (canvas) {
    if (sight.seen.has(slot)) drawCellPicture(slot);
    else sight.stale.add(slot);
    canvas.setAttribute('role', 'img');
    canvas.setAttribute('aria-label', `portrait ${hex2(slot)}`);
  }
  const state = before ? heldState[page.opened[slot].holds] : page.states[slot];
  cell.dataset.state = state;
  cell.querySelector('.state').textContent = stateWords[state];
  const where = whereOf(slot, page.slots);
  cell.querySelector('.where').textContent = where.snes ? `$${where.at}` : `0x${where.at}`;
  cell.querySelector('.note').textContent = before ? '' : page.notes[slot];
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

function closeDetail() {
  if (page.selected < 0) return;
  const slot = page.selected;
  cellOf(slot).setAttribute('aria-selected', 'false');
  page.selected = -1;
  drawDetail();
  cellOf(slot).focus();
}

const narrow = () => window.matchMedia('(max-width: 700px)').matches;

function drawDetail() {
  const slot = page.selected;
  const detail = $('detail');
  detail.hidden = page.cells.length === 0 || (slot < 0 && narrow());
  detail.classList.toggle('open', slot >= 0);
  $('detail-none').hidden = slot >= 0;
  $('detail-body').hidden = slot < 0;
  $('detail-close').hidden = slot < 0;
  if (slot < 0) {
    $('detail-title').textContent = 'No slot selected';
    return;
  }
  const before = showingBefore();
  const slots = before ? page.opened : page.slots;
  const s = slots[slot];
  $('detail-title').textContent = `Slot ${hex2(slot)}`;
  const where = whereOf(slot, slots);
  const at = where.snes ? `SNES address $${where.at}` : `ROM file offset 0x${where.at}`;
  $('detail-where').textContent = `${at}${s.holds === 'rom' ? '' : ` (${why[s.holds]})`}`;
  $('detail-note').textContent = before ? '' : page.notes[slot];
  $('detail-note').dataset.state = before ? '' : page.states[slot];
  const picture = $('detail-picture');
  picture.hidden = s.holds !== 'rom';
  picture.setAttribute('aria-label', `portrait ${hex2(slot)}, six times its size${before ? ', as opened' : ''}`);
  if (s.holds === 'rom') drawPicture(picture, before ? page.before[slot] : page.after[slot]);
  const palette = $('palette');
  palette.hidden = s.colours.length === 0;
  $('entry-zero').hidden = s.colours.length === 0;
  palette.replaceChildren(...s.colours.map((colour, index) => {
    const item = document.createElement('li');
    const swatch = document.createElement('span');
    swatch.className = index === 0 ? 'swatch entry-zero' : 'swatch';
    swatch.style.background = `#${colour.rgb}`;
    item.title = index === 0 ? `entry 0: #${colour.rgb}, the entry the console may not draw` : `entry ${index}: #${colour.rgb}`;
    item.append(swatch, `${String(index).padStart(2, '0')} ${colour.word}`);
    return item;
  }));
  $('detail-downloads').hidden = s.holds !== 'rom';
  for (const extension of ['png', 'bmp']) {
    const link = $(`download-${extension}`);
    if (link.dataset.made !== makeKey(link)) forgetFile(link);
    link.download = `${hex2(slot)}.${extension}`;
  }
  placeDetail();
}

// At a narrow width the detail lies over the grid, just below the row of
// the selected cell; at a wide one it keeps its own column.
function placeDetail() {
  const detail = $('detail');
  if (!narrow() || page.selected < 0) {
    detail.style.top = '';
    return;
  }
  const cell = cellOf(page.selected);
  detail.style.top = `${cell.offsetTop + cell.offsetHeight + 4}px`;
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
  const next = slot + step;
  if (next < 0 || next >= slotCount) return;  // the grid's edge: focus stays
  for (const cell of cells) cell.tabIndex = -1;
  cells[next].tabIndex = 0;
  cells[next].focus();
}

// ---- Taking files ---------------------------------------------------------------

// The slot a portrait file is for, by its name as the dump names the files;
// a browser's names for a repeated download ("05 (1).png", "05-1.png") and a
// copy's ("05 - Copy.png", "05 copy.png") count as the slot's too.
function slotOfName(name) {
  const match = /^([0-9A-Fa-f]{2})(?: ?\(\d+\)|-\d+| - Copy(?: \(\d+\))?| copy(?: \d+)?)?\.(png|bmp)$/i.exec(name);
  if (!match) return -1;
  const slot = parseInt(match[1], 16);
  return slot < slotCount ? slot : -1;
}

const baseName = (path) => path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
const extensionOf = (name) => (/\.(png|bmp|zip)$/i.exec(name) || [])[1]?.toLowerCase();

// What a file is to the page: a portrait for a slot, a zip of portraits, a
// portrait file it cannot place (with why), or anything else (a ROM image).
function placeFile(name, onSlot = -1) {
  const extension = extensionOf(name);
  if (extension === 'zip') return { kind: 'zip' };
  if (extension === undefined) return { kind: 'other' };
  const slot = onSlot >= 0 ? onSlot : slotOfName(baseName(name));
  if (slot >= 0) return { kind: 'portrait', slot, extension };
  const named = /^([0-9A-Fa-f]{2})\./.exec(baseName(name));
  return {
    kind: 'unplaced',
    why: named ? `no slot ${named[1].toUpperCase()}: the slots run from 00 to ${hex2(slotCount - 1)}`
               : 'not named as the dump names the portraits (05.png, 05.bmp)',
  };
}

// Each action the user starts is counted on the page's body once it is done
// (data-actions), for scripts and tests to wait on.
function done() {
  document.body.dataset.actions = String(Number(document.body.dataset.actions || 0) + 1);
}

// Files dropped or chosen (on a cell: onSlot, which names the one portrait
// file dropped there). PNG and BMP files are always portraits; a zip's files
// are taken as if dropped; a ROM image is opened only when it comes alone,
// and never in place of replacements without asking.
async function takeFiles(files, onSlot = -1) {
  try {
    await takeFilesNow(files, onSlot);
  } finally {
    done();
  }
}

async function takeFilesNow(files, onSlot) {
  if (files.length === 0) return;
  const single = onSlot >= 0 && files.length === 1 ? onSlot : -1;
  const placed = files.map((file) => ({ file, ...placeFile(file.name, single) }));
  const others = placed.filter((p) => p.kind === 'other');
  if (others.length === 1 && placed.length === 1) {
    await openOther(others[0].file);
    return;
  }
  const unplaced = [];
  for (const p of others) unplaced.push(`${p.file.name}: not a portrait file; a ROM image is opened by itself`);
  const portraits = [];
  for (const p of placed) {
    if (p.kind === 'unplaced') unplaced.push(`${p.file.name}: ${p.why}`);
    if (p.kind === 'portrait') {
      const bytes = await readBytes(p.file);
      if (bytes === null) return;
      portraits.push({ name: p.file.name, slot: p.slot, extension: p.extension, bytes });
    }
    if (p.kind === 'zip') {
      const bytes = await readBytes(p.file);
      if (bytes === null) return;
      const { files: entries, error } = await ask('unzip', { bytes }, [bytes.buffer]);
      if (error) {
        unplaced.push(`${p.file.name}: not a zip the page can read (${error})`);
        continue;
      }
      for (const entry of entries) {
        const where = placeFile(entry.path);
        const name = `${p.file.name}: ${entry.path}`;
        if (where.kind === 'portrait') portraits.push({ name: baseName(entry.path), slot: where.slot, extension: where.extension, bytes: entry.bytes });
        else if (where.kind === 'unplaced') unplaced.push(`${name}: ${where.why}`);
        else unplaced.push(`${name}: not a portrait file`);
      }
    }
  }
  if (page.slots.length === 0) {
    const names = placed.filter((p) => p.kind !== 'other').map((p) => p.file.name).join(', ');
    showStatus([`${names}: portrait files, not a ROM image. Open the ROM image first, then give them.`], true);
    return;
  }
  if (portraits.length === 0) {
    showStatus(unplaced.length ? unplaced : ['No portrait files given.'], true);
    return;
  }
  await replacePortraits(portraits, unplaced);
}

// Opens another image, asking first when the open one has replacements.
async function openOther(file) {
  const replaced = page.states.map((state, slot) => (state === 'replaced' ? hex2(slot) : null)).filter((s) => s);
  if (page.slots.length > 0 && replaced.length > 0 && !(await confirmOpen(file.name, replaced))) {
    showStatus([`${file.name} not opened: ${page.name} is still open, with its replacements.`]);
    return;
  }
  await openImage(file);
}

// Asks whether to open another image in place of one with replacements, and
// offers the downloads that keep them.
function confirmOpen(name, replaced) {
  const dialog = $('confirm-open');
  $('confirm-title').textContent = `Open ${name}?`;
  $('confirm-text').textContent = `${page.name} has ${replaced.length} replaced portrait${replaced.length === 1 ? '' : 's'} `
    + `(${replaced.join(', ')}) that opening ${name} would lose${page.unsaved > 0 ? ', not saved since the last change' : ''}. `
    + 'Save the edited image or a patch first to keep them.';
  $('confirm-yes').textContent = `Open ${name} and lose them`;
  return new Promise((resolve) => {
    const done = (answer) => {
      $('confirm-yes').onclick = null;
      $('confirm-keep').onclick = null;
      dialog.onclose = null;
      dialog.close();
      resolve(answer);
    };
    $('confirm-yes').onclick = () => done(true);
    $('confirm-keep').onclick = () => done(false);
    dialog.onclose = () => done(false);  // Escape keeps the image
    dialog.showModal();
  });
}

// ---- Replacing portraits ----------------------------------------------------

// The worker checks the files in order and inserts the accepted ones; each
// cell then says what its slot holds: a refused file leaves an accepted edit
// in place, and says so.
async function replacePortraits(portraits, unplaced = []) {
  const started = performance.now();
  let shown = null;
  const answer = await ask('replace', { portraits }, portraits.map((p) => p.bytes.buffer), (progress) => {
    shown = showReplaced(progress, unplaced, started);
  });
  Object.assign(page.timings, answer.timings);
  page.slots = answer.slots;
  await shown;
  if (page.selected >= 0) drawDetail();  // with the edited image's palette
  lap('replace: every step', started);
}

// Each file's result, in its cell and on the status line, and the pictures
// of the slots that changed.
async function showReplaced({ results, changed: pictures, text, status }, unplaced, started) {
  let step = performance.now();
  const changed = new Set();
  const lines = [];
  let refused = false;
  for (const { name, slot, path, accepted, lines: told } of results) {
    const said = told.join('\n');
    const words = told.map((l) => toolWords(l, path)).join(' ');
    changed.add(slot);
    if (page.slots[slot].holds !== 'rom') {
      page.notes[slot] = said || `${name}: ${why[page.slots[slot].holds]}`;
      lines.push(`${name} not inserted: ${words || why[page.slots[slot].holds]}`);
      refused = true;
    } else if (accepted) {
      page.states[slot] = 'replaced';
      page.given[slot] = name;
      page.notes[slot] = said || `${name}: inserted`;
      lines.push(`${name} inserted${words ? `: ${words}` : ''}`);
      page.unsaved += 1;
    } else {
      const reason = words || 'refused by the tool';
      if (page.states[slot] === 'replaced') {
        page.notes[slot] = `${page.given[slot]} inserted; ${name}, given later, refused:\n${said}`;
        lines.push(`${name} refused: ${reason} (slot ${hex2(slot)} keeps ${page.given[slot]})`);
      } else {
        page.states[slot] = 'refused';
        page.notes[slot] = said;
        lines.push(`${name} refused: ${reason}`);
      }
      refused = true;
    }
  }
  for (const { slot, picture } of pictures) {
    page.after[slot] = picture;
    changed.add(slot);
  }
  if (pictures.length > 0) {
    page.generation += 1;
    resetDownloads();
  }
  for (const slot of changed) drawCell(slot);
  if (page.selected >= 0) drawDetail();
  showConsole(text, status);
  showStatus([...lines, ...unplaced], refused || unplaced.length > 0);
  if (results.length > 0) cellOf(results[0].slot).scrollIntoView({ block: 'nearest' });
  step = lap('replace: draw', step);
  await painted();
  lap('replace: paint', step);
  lap('replace', started);
}

// ---- Downloads ------------------------------------------------------------

// Each control makes its file when it is clicked, from the image as it is
// then; a file made before the image changed is never handed over.
const downloadKinds = {
  'download-rom': 'rom', 'download-bps': 'bps', 'download-ips': 'ips', 'download-zip-png': 'zip-png',
  'download-zip-bmp': 'zip-bmp', 'download-sheet': 'sheet', 'download-png': 'png', 'download-bmp': 'bmp',
};
const controlNames = {
  'download-rom': 'Edited ROM image', 'download-bps': 'Patch (.bps)', 'download-ips': 'Patch (.ips)',
  'download-zip-png': 'All portraits, PNG (zip)', 'download-zip-bmp': 'All portraits, BMP (zip)',
  'download-sheet': 'Contact sheet', 'download-png': 'PNG', 'download-bmp': 'BMP',
};
const types = { png: 'image/png', bmp: 'image/bmp', sheet: 'image/png', 'zip-png': 'application/zip', 'zip-bmp': 'application/zip' };

const makeKey = (link) => {
  const kind = downloadKinds[link.id];
  return `${page.generation}${kind === 'png' || kind === 'bmp' ? `:${page.selected}` : ''}`;
};

function forgetFile(link) {
  if (link.href.startsWith('blob:')) URL.revokeObjectURL(link.href);
  link.href = '#';
  delete link.dataset.made;
}

function resetDownloads() {
  for (const id of Object.keys(downloadKinds)) forgetFile($(id));
}

async function makeFile(link) {
  const kind = downloadKinds[link.id];
  const key = makeKey(link);
  const made = await ask('download', { kind, slot: page.selected });
  if (made.text) showConsole(made.text, made.status);
  if (made.status !== 0 || !made.bytes) {
    forgetFile(link);
    showStatus([`${controlNames[link.id]}: no file made. ${made.text ? firstLine(made.text) : ''}`.trim()], true);
    return false;
  }
  forgetFile(link);
  link.href = URL.createObjectURL(new Blob([made.bytes], { type: types[kind] || 'application/octet-stream' }));
  link.download = made.name;
  link.dataset.made = key;
  if (kind === 'rom' || kind === 'bps' || kind === 'ips') page.unsaved = 0;
  showStatus([`${made.name} saved (${controlNames[link.id]})${made.text ? `: ${firstLine(made.text)}` : ''}`]);
  return true;
}

function wireDownloads() {
  for (const id of Object.keys(downloadKinds)) {
    const link = $(id);
    link.addEventListener('click', async (event) => {
      if (page.slots.length > 0 && link.dataset.made === makeKey(link) && link.href.startsWith('blob:')) return;
      event.preventDefault();
      if (page.slots.length === 0) return;
      try {
        if (await makeFile(link)) link.click();
      } finally {
        done();
      }
    });
  }
  for (const link of document.querySelectorAll('#confirm-open a[data-for]')) {
    link.addEventListener('click', (event) => {
      event.preventDefault();
      $(link.dataset.for).click();
    });
  }
}

// ---- The session, kept in the browser's own storage -------------------------

async function offerResume() {
  const { session } = await ask('recall');
  if (!session || page.slots.length > 0) return;
  const files = session.batches.flat();
  $('resume-text').textContent = `Last time: ${session.name}${files.length ? ` with ${files.length} file${files.length === 1 ? '' : 's'} given (${files.map((f) => f.name).join(', ')})` : ''}. Resume where you left off?`;
  $('resume').hidden = false;
  $('resume-yes').onclick = async () => {
    $('resume').hidden = true;
    try {
      if (!(await openImage({ name: session.name }, session.original))) return;
      for (const batch of session.batches) await replacePortraits(batch);
      showStatus([`${session.name} resumed${files.length ? `: ${files.map((f) => f.name).join(', ')} given again` : ''}`]);
    } finally {
      done();
    }
  };
  $('resume-no').onclick = async () => {
    $('resume').hidden = true;
    await ask('forget');
  };
}

// ---- Start ------------------------------------------------------------------

function wire() {
  wireGrid();
  wireDownloads();
  $('rom-file').addEventListener('change', (event) => {
    const files = [...event.target.files];
    event.target.value = '';
    takeFiles(files);
  });
  $('portrait-files').addEventListener('change', (event) => {
    const files = [...event.target.files];
    event.target.value = '';
    if (files.length === 0) return;
    const others = files.filter((file) => placeFile(file.name).kind === 'other');
    if (others.length === files.length) {
      showStatus(others.map((file) => `${file.name}: not a portrait file (05.png, 05.bmp or a zip of them)`), true);
      done();
      return;
    }
    takeFiles(files);
  });
  for (const id of ['snes-addresses', 'show-before']) {
    $(id).addEventListener('change', async () => {
      if (page.cells.length === 0) return;
      if (snesAddresses()) await fetchAddresses();
      redrawAll();
    });
  }
  $('detail-close').addEventListener('click', closeDetail);
  $('detail').addEventListener('keydown', (event) => { if (event.key === 'Escape') closeDetail(); });
  window.addEventListener('resize', placeDetail);
  document.addEventListener('dragover', (event) => event.preventDefault());
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    takeFiles([...event.dataTransfer.files]);
  });
  window.addEventListener('beforeunload', (event) => {
    if (page.unsaved === 0) return;
    event.preventDefault();
    event.returnValue = '';  // the browser asks before the replacements are lost
  });
}

wire();
ask('remembered').then(() => {
  document.body.dataset.ready = 'true';
  offerResume();
});
