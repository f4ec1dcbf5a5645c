// The page's script: it moves bytes between the user and the page's worker,
// which runs the tool's own commands on an in-memory file system, and draws
// what they give. Every rule about the game's data (what a ROM image is,
// tables, formats, checks, colours) is the tool's; the script shows its
// verdicts, its messages, its files and its pictures. No WebAssembly runs on
// this thread. slotCount, hex2, baseName, kindOf, placeBatch, summary and
// resultLine come from the pure modules joined before it (names.mjs,
// batch.mjs).
'use strict';

// One record a slot: what the tool's listing says of it now and as opened,
// its pictures, and what the page has done with it.
function slotRecord(listed) {
  return {
    ...listed,          // holds, offset, address, colours: the listing of the image as it is now
    opened: listed,     // the listing when the image was opened
    before: null,       // the portrait as opened (an ImageBitmap)
    after: null,        // the portrait the edited image holds
    state: heldState[listed.holds],  // the cell's data-state
    given: '',          // the name of the file that replaced it, if any
    note: '',           // what the page says of the last file given for it
    tone: '',           // the note's colour: replaced, unchanged or refused
    fit: null,          // { file, crop, clear }: the picture the fit that filled it was made of, and what it used
  };
}

const page = {
  name: '',               // the image's file name, as the user's file has it
  headerless: false,      // opened without its first 512 bytes
  records: [],            // a slot record a slot (slotRecord)
  unsaved: 0,             // replacements since the edited image or a patch was last saved
  generation: 0,          // counts the changes to the image: a file made before one is stale
  selected: -1,
  cells: [],              // the grid's cells, by slot
  masks: { now: null, opened: null },  // where entry 0 lies in each portrait, once asked for
  refusedImage: null,     // the last file refused as an image because of a copier header
  fitting: null,          // { file, slot }: a picture for the fit view, once its batch is done
  timings: {},
};
window.tvnTimings = page.timings;

const $ = (id) => document.getElementById(id);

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

// The console pane: the tool's own text, as a console shows it.
function showConsole(text, status) {
  const pane = $('console');
  pane.textContent = text;
  pane.dataset.status = String(status);
  $('console-status').textContent = `exit status ${status}`;
}

// The status line: what the last action did, a line each; a line is its
// text, in the tone given (tone: 'ok', 'warning' or 'error'), or { text,
// tone } of its own. An error line is in the error colour, and the line is
// announced at once when any is.
function showStatus(lines, tone = 'ok') {
  const status = $('status');
  const shown = lines.map((line) => (typeof line === 'string' ? { text: line, tone } : line));
  const worst = shown.some((l) => l.tone === 'error') ? 'error' : shown.some((l) => l.tone === 'warning') ? 'warning' : 'ok';
  status.setAttribute('aria-live', worst === 'error' ? 'assertive' : 'polite');
  status.dataset.tone = worst;
  status.replaceChildren(...shown.flatMap((line, i) => {
    const span = document.createElement('span');
    span.dataset.tone = line.tone;
    span.textContent = line.text;
    return i === 0 ? [span] : ['\n', span];
  }));
}

// ---- Opening an image -------------------------------------------------------

// A file given as the ROM image: the tool looks at it first, in a folder of
// its own, and says whether it is one. Gives the worker's answer (null when
// the file cannot be read); a refused file changes nothing.
async function probeFile(file, headerless = false) {
  const bytes = await readBytes(file);
  if (bytes === null) return null;
  const name = file.name.replace(/[/\\]/g, '_') || 'rom_name.sfc';
  const answer = await ask('probe', { name, bytes, headerless }, [bytes.buffer]);
  Object.assign(page.timings, answer.timings);
  $('open-headerless').hidden = true;
  if (!answer.accepted) {
    showConsole(answer.messages.join('\n'), answer.status);
    if (answer.image && answer.image.headered && !headerless) {
      page.refusedImage = file;
      const button = $('open-headerless');
      button.textContent = `Open ${name} without its first 512 bytes`;
      button.hidden = false;
    }
  }
  return answer;
}

// The status line's words for a file the tool did not accept as an image.
function imageRefusal(answer) {
  const reason = answer.messages.filter((m) => m.startsWith('ERROR')).join(' ')
    || (answer.status === -1 ? 'the tool could not read it' : `the tool refused it (exit status ${answer.status})`);
  const kept = page.records.length > 0 ? ` ${page.name} is still open, as it was.` : '';
  return `${answer.name} not opened: ${reason}${kept}`;
}

// Opens an image the tool accepted, asking first when the open one has
// replacements: true when it opened.
async function openProbed(answer, started, headerless = false) {
  const replaced = replacedSlots();
  if (replaced.length > 0 && !(await confirmOpen(answer.name, replaced))) {
    showStatus([`${answer.name} not opened: ${page.name} is still open, with its replacements.`]);
    return false;
  }
  return openImage(answer.name, answer, started, headerless);
}

const replacedSlots = () => page.records.map((r, slot) => (r.state === 'replaced' ? hex2(slot) : null)).filter((s) => s);

// Opens the image the worker's last probe accepted: the grid from the
// listing, then the pictures, those in sight first.
async function openImage(name, probed, started, headerless) {
  let step = lap('open: look at the file', started);
  resetDownloads();
  let shown = null;
  const answer = await ask('open', {}, [], ({ slots, pictures }) => {
    if (slots) layOut(name, slots);
    if (pictures) {  // the first cells' pictures, drawn at once: the grid's first frame shows them
      pictures.forEach((picture, slot) => {
        if (!picture) return;
        page.records[slot].before = page.records[slot].after = picture;
        drawCellPicture(slot);
      });
      shown = painted().then(() => lap('open: first cells painted', started));
    }
  });
  Object.assign(page.timings, answer.timings);
  step = performance.now();
  showConsole(answer.text, answer.status);
  if (!answer.opened) {
    showNothing();
    showStatus([`${name} not opened: the tool's dump failed (exit status ${answer.status})`], 'error');
    return false;
  }
  await shown;
  answer.pictures.forEach((picture, slot) => {
    if (picture) page.records[slot].before = page.records[slot].after = picture;
  });
  page.headerless = headerless;
  await drawSeenPictures();
  document.body.dataset.opened = page.name;
  const held = page.records.filter((r) => r.holds === 'rom').length;
  const warnings = probed.image ? probed.image.warnings : [];
  const lines = [`${name} opened${headerless ? ' without its first 512 bytes (a copier header)' : ''}: ${held} portraits in the image`];
  if (headerless) lines.push('The downloads are of the image without those 512 bytes.');
  showStatus([...lines, ...warnings.map((text) => ({ text, tone: 'warning' }))]);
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
function layOut(name, slots, opened = slots) {
  const started = performance.now();
  page.name = name;
  page.records = slots.map((listed, slot) => ({ ...slotRecord(listed), opened: opened[slot] }));
  page.selected = -1;
  page.unsaved = 0;
  page.masks = { now: null, opened: null };
  $('resume').hidden = true;
  $('open-headerless').hidden = true;  // whatever was refused before, this image is open now
  buildGrid();
  lap('open: lay out the grid', started);
}

// A file's bytes, or null when the browser cannot read it (that is said).
async function readBytes(file) {
  try {
    return new Uint8Array(await file.arrayBuffer());
  } catch (error) {
    showStatus([`Cannot read ${file.name}: ${error.message || error.name}. Nothing was changed.`], 'error');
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
  page.records = [];
  page.cells = [];
  page.selected = -1;
  page.unsaved = 0;
  $('grid').replaceChildren();
  $('detail').hidden = true;
  document.querySelector('nav.downloads').hidden = true;
  for (const id of ['portrait-files', 'show-before', 'console-view']) $(id).disabled = true;
  delete document.body.dataset.opened;
}

function redrawAll() {
  if (page.cells.length === 0) return;
  for (let slot = 0; slot < slotCount; ++slot) drawCell(slot);
  drawDetail();
}

// ---- The grid -------------------------------------------------------------

// A cell's state for what the listing says its slot holds.
const heldState = { rom: 'rom', ram: 'ram', zero: 'ram', outside: 'outside' };
const why = { ram: 'in work RAM: not in the image', zero: 'at offset 0: not in the image',
              outside: 'past the end of the image' };

function makeCell(slot) {
  const r = page.records[slot];
  const cell = document.createElement('div');
  cell.setAttribute('role', 'option');
  cell.className = 'cell';
  cell.id = `slot-${hex2(slot)}`;
  cell.dataset.slot = hex2(slot);
  cell.tabIndex = slot === 0 ? 0 : -1;
  cell.setAttribute('aria-selected', 'false');
  if (r.holds === 'rom') {
    const canvas = document.createElement('canvas');
    canvas.width = 48;  // drawn at the portrait's own size, shown twice as large with hard edges
    canvas.height = 56;
    cell.append(canvas);
  } else {
    const empty = document.createElement('span');
    empty.className = 'empty';
    empty.textContent = why[r.holds];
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
  for (const id of ['portrait-files', 'show-before', 'console-view']) $(id).disabled = false;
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
const consoleView = () => $('console-view').checked;
const snesAddresses = () => $('snes-addresses').checked;

// A checkerboard behind entry 0, in squares of 4 of the portrait's pixels.
const checker = (x, y) => ((((x >> 2) + (y >> 2)) & 1) ? 0x9a : 0x5f);
const composer = document.createElement('canvas');
composer.width = 48;
composer.height = 56;

// Draws a portrait on a canvas of a whole multiple of its size; with a mask
// (the console's view), its entry-0 pixels show the checkerboard instead.
function drawPicture(canvas, picture, mask = null) {
  const context = canvas.getContext('2d', { alpha: false });  // portraits are opaque
  context.imageSmoothingEnabled = false;
  context.clearRect(0, 0, canvas.width, canvas.height);
  if (!picture) return;
  if (!mask) {
    context.drawImage(picture, 0, 0, canvas.width, canvas.height);  // whole multiples: no smoothing
    return;
  }
  const small = composer.getContext('2d', { willReadFrequently: true });
  small.drawImage(picture, 0, 0);
  const pixels = small.getImageData(0, 0, 48, 56);
  for (let i = 0; i < mask.length; ++i) {
    if (!mask[i]) continue;
    const shade = checker(i % 48, Math.floor(i / 48));
    pixels.data.set([shade, shade, shade, 255], 4 * i);
  }
  small.putImageData(pixels, 0, 0);
  context.drawImage(composer, 0, 0, canvas.width, canvas.height);
}

// Where a slot lies: its file offset, or (with "/m", and always for a slot
// the image does not hold) its SNES address.
function whereOf(listed) {
  const snes = snesAddresses() || listed.holds === 'ram' || listed.holds === 'zero';
  return { snes, at: snes ? listed.address : listed.offset };
}

const stateWords = { rom: '', ram: '', outside: '', replaced: 'replaced', refused: 'refused', unchanged: 'unchanged' };

const maskOf = (slot, before) => {
  if (!consoleView()) return null;
  const masks = before ? page.masks.opened : page.masks.now;
  return masks ? masks[slot] : null;
};

// A cell's picture, once the worker has given it.
function drawCellPicture(slot) {
  const canvas = cellOf(slot).querySelector('canvas');
  const r = page.records[slot];
  const before = showingBefore();
  const picture = before ? r.before : r.after;
  if (!canvas || !picture) return;
  drawPicture(canvas, picture, maskOf(slot, before));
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
  const r = page.records[slot];
  const before = showingBefore();
  const canvas = cell.querySelector('canvas');
  if (canvas) {
    if (sight.seen.has(slot)) drawCellPicture(slot);
    else sight.stale.add(slot);
    canvas.setAttribute('role', 'img');
    canvas.setAttribute('aria-label', `portrait ${hex2(slot)}`);
  }
  const state = before ? heldState[r.opened.holds] : r.state;
  cell.dataset.state = state;
  cell.dataset.tone = before ? '' : r.tone;
  cell.querySelector('.state').textContent = stateWords[state];
  const where = whereOf(before ? r.opened : r);
  cell.querySelector('.where').textContent = where.snes ? `$${where.at}` : `0x${where.at}`;
  cell.querySelector('.note').textContent = before ? '' : r.note;
}

function select(slot) {
  if (page.selected >= 0) cellOf(page.selected).setAttribute('aria-selected', 'false');
  page.selected = slot;
  const cell = cellOf(slot);
  cell.setAttribute('aria-selected', 'true');
  for (const other of page.cells) other.tabIndex = -1;
  cell.tabIndex = 0;
  drawDetail();
  $('detail').scrollIntoView({ block: 'nearest' });  // in view, clear of the status bar (scroll-margin)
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
    placeDetail();
    return;
  }
  const before = showingBefore();
  const r = page.records[slot];
  const s = before ? r.opened : r;
  $('detail-title').textContent = `Slot ${hex2(slot)}`;
  const where = whereOf(s);
  const at = where.snes ? `SNES address $${where.at}` : `ROM file offset 0x${where.at}`;
  $('detail-where').textContent = `${at}${s.holds === 'rom' ? '' : ` (${why[s.holds]})`}`;
  $('detail-note').textContent = before ? '' : r.note;
  $('detail-note').dataset.tone = before ? '' : r.tone;
  const picture = $('detail-picture');
  picture.hidden = s.holds !== 'rom';
  picture.setAttribute('aria-label', `portrait ${hex2(slot)}, six times its size${before ? ', as opened' : ''}`
    + `${consoleView() ? ', entry 0 see-through' : ''}`);
  if (s.holds === 'rom') drawPicture(picture, before ? r.before : r.after, maskOf(slot, before));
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
  $('detail-replace').hidden = r.holds !== 'rom';
  $('detail-adjust-row').hidden = before || !r.fit || r.holds !== 'rom';  // a slot a fit filled
  for (const extension of ['png', 'bmp']) {
    const link = $(`download-${extension}`);
    if (link.dataset.made !== makeKey(link)) forgetFile(link);
    link.download = `${hex2(slot)}.${extension}`;
  }
  placeDetail();
}

// At a narrow width the detail lies just below the row of the selected cell,
// and that row's cells make room for it (a bottom margin as tall as the
// detail): no cell lies under it. At a wide one it keeps its own column.
function placeDetail() {
  const detail = $('detail');
  for (const cell of page.cells) cell.style.marginBottom = '';
  if (!narrow() || page.selected < 0) {
    detail.style.top = '';
    return;
  }
  const cell = cellOf(page.selected);
  const room = `${detail.offsetHeight + 8}px`;
  for (const other of page.cells) if (other.offsetTop === cell.offsetTop) other.style.marginBottom = room;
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

// The console's view: entry 0 of every portrait see-through. The worker
// gives where entry 0 lies, from the tool's bitmaps, once per change.
async function fetchMasks() {
  const before = showingBefore();
  const key = before ? 'opened' : 'now';
  if (page.masks[key]) return;
  const generation = page.generation;
  const { masks } = await ask('entryZero', { asOpened: before });
  if (generation === page.generation || before) page.masks[key] = masks;
}

// ---- Taking files ---------------------------------------------------------------

// Each action the user starts is counted on the page's body once it is done
// (data-actions), for scripts and tests to wait on.
function done() {
  document.body.dataset.actions = String(Number(document.body.dataset.actions || 0) + 1);
}

// Why a picture cannot be fitted into slot now ('' when it can).
function whyNoFit(file, slot) {
  if (page.records.length === 0) return `${file.name}: a photo or drawing for a portrait: open the ROM image first.`;
  if (fitViewOpen()) return `${file.name}: a photo or drawing for a portrait: finish the fit open now first.`;
  if (slot >= 0 && page.records[slot].holds !== 'rom') {
    return `${file.name}: slot ${hex2(slot)} holds no portrait in the image (its portrait is in work RAM or outside it): nothing to fit it into.`;
  }
  return '';
}

// A photo or a drawing that is no portrait file, for slot (-1: none chosen):
// the fit view (fit_view.mjs) makes it into the slot's portrait, opened once
// the batch it came in is done. Gives the status line's words for it, or ''
// when the view opens. start: the box and point to open it with.
function fitPicture(file, slot, start = null) {
  const why = whyNoFit(file, slot);
  if (why) return why;
  if (slot < 0) {
    return `${file.name}: a photo or drawing for a portrait: drop it on the cell of the slot it is for, `
      + 'name it for its slot (05.jpg, 05 Smith.jpg), or use "Replace with a file" in the slot\'s detail.';
  }
  page.fitting = { file, slot, start };
  return '';
}

// Several pictures at once: handed together to the tool's fit of several
// pictures, which fits each into the slot its name gives, one picture a
// slot, as /fit does with no switch. Gives the fitted portraits (bitmaps for
// the batch), the lines of those the fit refused or the page could not take,
// and of those whose name gives no slot; or null when a file cannot be read.
async function fitRoster(files) {
  const refused = [];
  const unplaced = [];
  const why = whyNoFit(files[0], -1);  // nothing open, or a fit open now: true of every picture
  if (why) return { portraits: [], refused: files.map((file) => whyNoFit(file, -1)), unplaced };
  const read = await Promise.all(files.map((file) => readBytes(file)));
  if (read.includes(null)) return null;
  showStatus([`Fitting ${files.length} pictures ...`]);
  const { fitted } = await ask('fitRoster', { pictures: files.map((file, i) => ({ name: file.name, bytes: read[i] })) },
    read.map((bytes) => bytes.buffer));
  const portraits = [];
  fitted.forEach((answer, i) => {
    const file = files[i];
    const { slot } = answer;
    if (slot < 0) {
      unplaced.push(`${file.name}: its name begins with no slot (05.jpg, 05 Smith.jpg): name it for its slot to fit it with `
        + 'the others, or drop it alone on the slot\'s cell');
      return;
    }
    if (answer.status !== 0 || !answer.fitted) {
      refused.push(`${file.name} not fitted into slot ${hex2(slot)}: ${answer.text || `exit status ${answer.status}`}`);
      return;
    }
    const cannot = whyNoFit(file, slot);
    if (cannot) {
      refused.push(cannot);
      return;
    }
    portraits.push({ name: file.name, slot, extension: 'bmp', bytes: answer.bmp, byName: false,
                     fit: { file, crop: answer.fitted.crop, clear: null } });
  });
  return { portraits, refused, unplaced };
}

// The fit view for the picture fitPicture took, once the rest is done.
async function openFitting() {
  const { file, slot, start, quiet } = page.fitting;
  page.fitting = null;
  await openFitView(file, slot, {
    ask,
    use: async ({ name, bytes, crop, clear }) => {
      await replacePortraits([{ name, slot, extension: 'bmp', bytes, byName: false, fit: { file, crop, clear } }]);
      done();
    },
    cancel: (name) => {
      showStatus([`${name}: not fitted; slot ${hex2(slot)} is as it was.`]);
      done();
    },
  }, start || {}, quiet);
  done();
}

// Files dropped or chosen. onSlot: the cell they were dropped on; into: the
// slot whose "Replace with a file" chose them (the file goes there whatever
// its name). A file whose name is a slot goes to that slot; a ROM image
// opens when the tool accepts it, and then takes the portraits given with it.
async function takeFiles(files, onSlot = -1, into = -1) {
  try {
    await takeFilesNow(files, onSlot, into);
  } finally {
    done();
  }
  if (page.fitting) await openFitting();
}

async function takeFilesNow(files, onSlot, into) {
  if (files.length === 0) return;
  const started = performance.now();
  const placed = into >= 0 ? placeInto(files, into) : placeBatch(files.map((f) => f.name), onSlot);
  const lines = [];
  let notPlaced = 0;  // files the batch leaves out
  const refuse = (line) => { lines.push({ text: line, tone: 'error' }); ++notPlaced; };
  // Maybe a ROM image: the first the tool accepts opens, and then takes the
  // portraits given with it; a refused one leaves what is open as it was.
  let opened = false;
  for (const index of placed.candidates) {
    if (opened) {
      refuse(`${files[index].name}: not a portrait file, and a ROM image is already given with these files`);
      continue;
    }
    const answer = await probeFile(files[index]);
    if (answer === null) return;
    if (!answer.accepted) {
      refuse(imageRefusal(answer));
      continue;
    }
    if (!(await openProbed(answer, started))) return;
    opened = true;
    if (files.length === 1) return;
    lines.unshift({ text: $('status').textContent, tone: $('status').dataset.tone });  // the open's own words first
  }
  const portraits = [];
  for (const u of placed.unplaced) {
    // A PNG or BMP whose name begins with a slot may be a picture to fit.
    const bytes = u.pictureSlot >= 0 ? await readBytes(files[u.index]) : null;
    if (u.pictureSlot >= 0 && bytes === null) return;
    if (bytes && !portraitSized(bytes)) placed.pictures.push({ index: u.index, slot: u.pictureSlot, byCell: false });
    else refuse(`${files[u.index].name}: ${u.why}`);
  }
  const read = await Promise.all(placed.portraits.map((p) => readBytes(files[p.index])));  // all read at once
  if (read.includes(null)) return;
  for (const [i, p] of placed.portraits.entries()) {
    const bytes = read[i];
    // A PNG or BMP of another size than a portrait's is a picture to fit.
    if (!portraitSized(bytes)) placed.pictures.push({ index: p.index, slot: p.slot, byCell: !p.byName && slotOfName(files[p.index].name) < 0 });
    else portraits.push({ name: files[p.index].name, slot: p.slot, extension: p.extension, bytes, byName: p.byName });
  }
  let notFitted = 0;  // pictures of a roster the fit refused
  if (placed.pictures.length === 1) {
    const { index, slot } = placed.pictures[0];
    const line = fitPicture(files[index], slot);
    if (line) refuse(line);
    else lines.push({ text: `${files[index].name}: a picture for slot ${hex2(slot)}, to fit in the view that opens.`, tone: 'ok' });
  } else if (placed.pictures.length > 1) {
    const fits = await fitRoster(placed.pictures.map(({ index }) => files[index]));
    if (fits === null) return;
    notFitted = fits.refused.length;
    for (const line of fits.unplaced) refuse(line);
    for (const line of fits.refused) lines.push({ text: line, tone: 'error' });
    portraits.push(...fits.portraits);
  }
  for (const index of placed.zips) {
    const bytes = await readBytes(files[index]);
    if (bytes === null) return;
    const { files: entries, error } = await ask('unzip', { bytes }, [bytes.buffer]);
    if (error) {
      refuse(`${files[index].name}: not a zip the page can read (${error})`);
      continue;
    }
    const inZip = placeBatch(entries.map((e) => e.path));
    for (const p of inZip.portraits) {
      portraits.push({ name: baseName(entries[p.index].path), slot: p.slot, extension: p.extension, bytes: entries[p.index].bytes, byName: false });
    }
    for (const { index: i, why: reason } of inZip.unplaced) refuse(`${files[index].name}: ${entries[i].path}: ${reason}`);
    for (const i of [...inZip.candidates, ...inZip.zips, ...inZip.pictures.map((p) => p.index)]) {
      refuse(`${files[index].name}: ${entries[i].path}: not a portrait file`);
    }
  }
  if (page.records.length === 0) {
    if (portraits.length > 0 || placed.zips.length > 0) {
      refuse('Portrait files, but no ROM image open: open the ROM image first (or drop it with them).');
    }
    showStatus(lines);
    return;
  }
  if (portraits.length === 0) {
    showStatus(lines.length ? lines : [{ text: 'No portrait files given.', tone: 'error' }]);
    return;
  }
  const results = await replacePortraits(portraits, { lines, notPlaced, notFitted }, started);
  // A lone portrait file the insert refuses (its colours, say): the fit view
  // opens on it, when the tool's fit takes it.
  const lone = files.length === 1 && placed.zips.length === 0 && portraits.length === 1 && !portraits[0].fit;
  if (lone && results[0] && results[0].verdict === 'refused' && !whyNoFit(files[0], portraits[0].slot)) {
    page.fitting = { file: files[0], slot: portraits[0].slot, start: null, quiet: true };
  }
}

// The files chosen with a slot's "Replace with a file": one, for that slot.
function placeInto(files, slot) {
  const placed = { portraits: [], pictures: [], zips: [], candidates: [], unplaced: [] };
  files.forEach((file, index) => {
    const kind = kindOf(file.name);
    if (kind === 'portrait') placed.portraits.push({ index, slot, extension: /\.bmp$/i.test(file.name) ? 'bmp' : 'png', byName: false });
    else if (kind === 'picture') placed.pictures.push({ index, slot });
    else placed.unplaced.push({ index, why: 'not a portrait file (a PNG or BMP)' });
  });
  return placed;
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
    const answered = (answer) => {
      $('confirm-yes').onclick = null;
      $('confirm-keep').onclick = null;
      dialog.onclose = null;
      dialog.close();
      resolve(answer);
    };
    $('confirm-yes').onclick = () => answered(true);
    $('confirm-keep').onclick = () => answered(false);
    dialog.onclose = () => answered(false);  // Escape keeps the image
    dialog.showModal();
  });
}

// ---- Replacing portraits ----------------------------------------------------

// The worker checks the batch with the tool and inserts what counts; each
// cell then says what its slot holds.
// A portrait a fit made carries fit: { file, crop, clear }, the picture and
// what the fit used, for "Adjust the fit".
async function replacePortraits(portraits, given = { lines: [], notPlaced: 0 }, started = performance.now()) {
  let shown = null;
  let results = [];
  const fits = portraits.map((p) => p.fit || null);
  const sent = portraits.map(({ fit: _, ...p }) => p);
  const answer = await ask('replace', { portraits: sent }, sent.map((p) => p.bytes.buffer), (progress) => {
    results = progress.results;
    shown = showReplaced(progress, { ...given, fits }, started);
  });
  Object.assign(page.timings, answer.timings);
  answer.slots.forEach((listed, slot) => Object.assign(page.records[slot], listed));
  await shown;
  if (page.selected >= 0) drawDetail();  // with the edited image's palette
  lap('replace: every step', started);
  remember();
  return results;
}

// The page's records, kept by the worker with the image for a resume.
function remember() {
  const records = page.records.map(({ state, given, note, tone }) => ({ state, given, note, tone }));
  ask('remember', { records, replaced: replacedSlots().length });
}

// How many files a status line lists one by one; a larger batch gets its
// summary and only the lines that need the user.
const listedOneByOne = 8;

// Each file's result, in its cell and on the status line, and the pictures
// of the slots that changed.
async function showReplaced({ results, changed: pictures, text, status }, { lines, notPlaced, notFitted = 0, fits = [] }, started) {
  let step = performance.now();
  const changed = new Set();
  const told = [];
  for (const [index, result] of results.entries()) {
    const { name, slot, verdict, messages } = result;
    const r = page.records[slot];
    if (result.counts) r.fit = fits[index] || null;  // the file that counts: a fit, or none to adjust
    const said = messages.join('\n');
    changed.add(slot);
    if (verdict === 'refused') {
      if (r.state === 'replaced') {
        r.note = `${r.given} inserted; ${name}, given later, refused:\n${said}`;
      } else {
        r.state = 'refused';
        r.note = said || `${name}: refused`;
      }
      r.tone = 'refused';
    } else if (verdict === 'ram' || verdict === 'zero' || verdict === 'outside') {
      r.note = `${name}: ${why[r.holds] || 'not in the image'}`;
      r.tone = 'refused';
    } else if (result.counts && verdict === 'changes') {
      r.state = 'replaced';
      r.given = name;
      r.note = `${name}: inserted${said ? `\n${said}` : ''}`;
      r.tone = 'replaced';
      page.unsaved += 1;
    } else if (result.counts) {
      if (r.state !== 'replaced') r.state = 'unchanged';
      r.note = `${name}: unchanged, the image already holds this portrait${said ? `\n${said}` : ''}`;
      r.tone = 'unchanged';
    }
    // A large batch: its summary, and a line only for what needs the user.
    const skipped = verdict === 'ram' || verdict === 'zero' || verdict === 'outside';
    const needsUser = verdict === 'refused' || (skipped && results.length <= listedOneByOne);
    if (results.length <= listedOneByOne || verdict === 'refused') {
      told.push({ text: resultLine(result), tone: needsUser ? 'error' : 'ok' });
    }
  }
  for (const { slot, picture } of pictures) {
    page.records[slot].after = picture;
    changed.add(slot);
  }
  if (pictures.length > 0) {
    page.generation += 1;
    page.masks.now = null;
    resetDownloads();
    if (consoleView()) fetchMasks().then(redrawAll);
  }
  for (const slot of changed) drawCell(slot);
  if (page.selected >= 0) drawDetail();
  showConsole(text, status);
  const sum = summary(results, notPlaced, notFitted);
  const head = results.length + notPlaced + notFitted > 1 ? [sum.line] : [];
  showStatus([...lines, ...head, ...told]);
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

const firstLine = (text) => text.split('\n').find((line) => line.trim() !== '') || '';

async function makeFile(link) {
  const kind = downloadKinds[link.id];
  const key = makeKey(link);
  const made = await ask('download', { kind, slot: page.selected });
  if (made.text) showConsole(made.text, made.status);
  if (made.status !== 0 || !made.bytes) {
    forgetFile(link);
    showStatus([`${controlNames[link.id]}: no file made. ${made.text ? firstLine(made.text) : ''}`.trim()], 'error');
    return false;
  }
  forgetFile(link);
  link.href = URL.createObjectURL(new Blob([made.bytes], { type: types[kind] || 'application/octet-stream' }));
  link.download = made.name;
  link.dataset.made = key;
  if (kind === 'rom' || kind === 'bps' || kind === 'ips') page.unsaved = 0;
  const without = page.headerless && kind === 'rom' ? ', without the copier header' : '';
  showStatus([`${made.name} saved (${controlNames[link.id]}${without})${made.text ? `: ${firstLine(made.text)}` : ''}`]);
  return true;
}

function wireDownloads() {
  for (const id of Object.keys(downloadKinds)) {
    const link = $(id);
    link.addEventListener('click', async (event) => {
      if (page.records.length > 0 && link.dataset.made === makeKey(link) && link.href.startsWith('blob:')) return;
      event.preventDefault();
      if (page.records.length === 0) return;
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
  if (!session || page.records.length > 0) return;
  const when = new Date(session.time).toLocaleString();
  const count = session.replaced;
  $('resume-text').textContent = `Last time (${when}): ${session.name}, ${count} replaced slot${count === 1 ? '' : 's'}. `
    + 'Resume where you left off?';
  $('resume').hidden = false;
  $('resume-yes').onclick = async (event) => {
    $('resume').hidden = true;
    try {
      await resume(session, event.timeStamp);
    } finally {
      done();
    }
  };
  $('resume-no').onclick = async () => {
    $('resume').hidden = true;
    await ask('forget');
  };
}

// Restores the saved state as it was: the edited image, its portraits and
// what each cell said. started: the click on the offer, which its timing
// counts from.
async function resume(session, started = performance.now()) {
  const { records } = session;
  const answer = await ask('resume', { session });
  showConsole(answer.text, answer.status);
  if (!answer.opened) {
    showNothing();
    showStatus([`${session.name} not resumed: exit status ${answer.status}`], 'error');
    return;
  }
  layOut(session.name, answer.slots, answer.openedSlots);
  answer.pictures.forEach((picture, slot) => {
    const r = page.records[slot];
    r.after = picture;
    r.before = answer.before[slot] || picture;
    if (records[slot]) Object.assign(r, records[slot]);
  });
  page.unsaved = session.replaced;
  for (let slot = 0; slot < slotCount; ++slot) drawCell(slot);
  await drawSeenPictures();
  document.body.dataset.opened = page.name;
  showStatus([`${session.name} resumed: ${session.replaced} replaced slot${session.replaced === 1 ? '' : 's'}, as left`]);
  await painted();
  lap('resume', started);
  Object.assign(page.timings, answer.timings);
  ask('warmUp').then(() => { document.body.dataset.warm = page.name; });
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
    takeFiles(files);
  });
  $('detail-file').addEventListener('change', (event) => {
    const files = [...event.target.files];
    event.target.value = '';
    if (page.selected >= 0) takeFiles(files.slice(0, 1), -1, page.selected);
  });
  $('open-headerless').addEventListener('click', async () => {
    const file = page.refusedImage;
    if (!file) return;
    try {
      const started = performance.now();
      const answer = await probeFile(file, true);
      if (answer && !answer.accepted) showStatus([imageRefusal(answer)], 'error');
      if (answer && answer.accepted) await openProbed(answer, started, true);
    } finally {
      done();
    }
  });
  for (const id of ['snes-addresses', 'show-before', 'console-view']) {
    $(id).addEventListener('change', async () => {
      if (page.cells.length === 0) return;
      if (consoleView()) await fetchMasks();
      redrawAll();
      done();
    });
  }
  $('detail-adjust').addEventListener('click', async () => {
    const slot = page.selected;
    const made = slot >= 0 ? page.records[slot].fit : null;
    if (!made) return;
    const why = whyNoFit(made.file, slot);
    if (why) {
      showStatus([why], 'error');
      done();
      return;
    }
    page.fitting = { file: made.file, slot, start: { crop: made.crop, clear: made.clear } };
    await openFitting();
  });
  $('detail-close').addEventListener('click', closeDetail);
  $('detail').addEventListener('keydown', (event) => { if (event.key === 'Escape') closeDetail(); });
  window.addEventListener('resize', placeDetail);
  // The status bar's height, for what must stay clear of it.
  new ResizeObserver(() => {
    document.documentElement.style.setProperty('--status-height', `${$('status-bar').offsetHeight}px`);
  }).observe($('status-bar'));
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
ask('remembered').then(({ timings }) => {
  Object.assign(page.timings, timings);
  page.timings.start = performance.now();  // from the page's navigation to the tool ready
  document.body.dataset.ready = 'true';
  offerResume();
});
