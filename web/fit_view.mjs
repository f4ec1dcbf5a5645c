// The fit view: a photo or a drawing given for a slot, made into its
// portrait. The user places the crop box over the picture (drag it, drag its
// corner, or the keys) and clicks the portrait's background to make it
// see-through; each change is a run of the tool's /fit in the worker (the
// crop, the scale, the background fill and the colours are the tool's), and
// the portrait shown is the file it wrote, drawn as the console draws it.
// "Use it" gives that file to the page as an edited portrait file.
// Joined into the page's script before page.js, which opens it
// (openFitView) where a picture that is no portrait file goes.
import { moveBox, resizeBox, boxAfterKey, keyStep, cellOfPoint, pointOfCell, viewScale, cropWords, clearWords, cellsAcross, cellsDown }
  from './fit_geometry.mjs';

const fitMarkup = `
  <h2 id="fit-title">Fit a picture</h2>
  <p id="fit-keys" class="fit-help">Drag the box over the face, or its corner to resize it (it stays 48:56). With the box focused,
    the arrow keys move it and + and - resize it, Shift for larger steps. Then click the background in the portrait to make it
    see-through, a click for each part of it (or move there with the arrow keys and press Enter).</p>
  <p id="fit-hint" class="fit-help">Drag the box over the face; tap the portrait's background to make it see-through.</p>
  <div class="fit-panes">
    <div id="fit-stage">
      <canvas id="fit-picture" role="img" aria-label="The picture"></canvas>
      <div id="fit-box" tabindex="0" role="group" aria-roledescription="crop box" aria-label="Crop box" aria-describedby="fit-keys">
        <div id="fit-handle"></div>
      </div>
    </div>
    <div class="fit-result">
      <canvas id="fit-portrait" width="288" height="336" tabindex="0" role="button"
              aria-label="The portrait as the console draws it: click its background to make it see-through" aria-describedby="fit-keys"></canvas>
      <p id="fit-said" role="status" aria-live="polite"></p>
      <div id="fit-controls">
      <p class="fit-row"><label for="fit-tolerance">Background tolerance</label>
        <input type="range" id="fit-tolerance" min="0" max="100" value="15"> <output id="fit-tolerance-value" for="fit-tolerance">15</output></p>
      <ul id="fit-points" aria-label="Background points"></ul>
      <p class="fit-row"><button type="button" id="fit-keep-background" disabled>Keep the background</button></p>
      <p class="fit-row"><label for="fit-backdrop">Behind entry 0</label>
        <select id="fit-backdrop"><option value="checker">a checkerboard</option><option value="colour">a colour</option></select>
        <input type="color" id="fit-backdrop-colour" value="#3a6ea5" aria-label="Backdrop colour" hidden></p>
      </div>
    </div>
  </div>
  <p class="buttons">
    <button type="button" id="fit-cancel">Cancel</button>
    <button type="button" id="fit-use" disabled>Use it</button>
  </p>`;

const fit = {
  dialog: null,
  hooks: null,        // { ask, use(portrait), cancel(name, slot) }
  file: null,
  slot: -1,
  picture: null,      // { width, height }: the upright picture, as the tool reads it
  scale: 1,           // screen pixels a picture pixel
  box: null,
  points: [],         // the background points { x, y } in the picture, each its own /clear
  cursor: { x: 0, y: 0 },  // the keyboard's cell in the portrait
  answer: null,       // the tool's last fit, for the box and point in fit.asked
  asked: '',          // the request the answer is for
  running: false,
  wanted: false,
  pixels: null,
  generation: 0,      // one more each time the view opens
  changed: 0,         // when the box or the point last changed (performance.now())
};

const fitElement = (id) => document.getElementById(id);

// The tool's /clear tolerance when none is given.
const defaultTolerance = 15;

function buildFitView() {
  const dialog = document.createElement('dialog');
  dialog.id = 'fit-view';
  dialog.setAttribute('aria-labelledby', 'fit-title');
  dialog.innerHTML = fitMarkup;
  document.body.append(dialog);
  fit.dialog = dialog;
  wireFitBox();
  wireFitPortrait();
  fitElement('fit-tolerance').addEventListener('input', () => {
    fitElement('fit-tolerance-value').value = fitElement('fit-tolerance').value;
    if (fit.points.length > 0) refit();
  });
  fitElement('fit-keep-background').addEventListener('click', () => {
    setPoints([]);
    refit();
  });
  fitElement('fit-backdrop').addEventListener('change', () => {
    fitElement('fit-backdrop-colour').hidden = fitElement('fit-backdrop').value !== 'colour';
    drawFitPortrait();
  });
  fitElement('fit-backdrop-colour').addEventListener('input', drawFitPortrait);
  fitElement('fit-cancel').addEventListener('click', () => dialog.close('cancel'));
  fitElement('fit-use').addEventListener('click', useFit);
  dialog.addEventListener('close', () => {
    fit.hooks.ask('fitClosed');
    if (dialog.returnValue !== 'used') fit.hooks.cancel(fit.file.name, fit.slot);
  });
}

// Opens the view for file and slot. hooks: ask (the worker), use({ name,
// slot, bytes, crop, clear }) once "Use it" is pressed, cancel(name, slot)
// when closed without it. start: the crop box and the background point ({
// x, y, tolerance }) to begin with, as a fit made before used them. quiet:
// the view opens only once the tool has fitted the picture (a refusal opens
// nothing). Resolves once the first fit is shown (or refused): true when
// the view opened.
async function openFitView(file, slot, hooks, start = {}, quiet = false) {
  if (!fit.dialog) buildFitView();
  const generation = ++fit.generation;
  Object.assign(fit, { hooks, file, slot, picture: null, box: null, points: [], answer: null, asked: '', pixels: null,
                       cursor: { x: 0, y: 0 }, changed: 0 });
  const dialog = fit.dialog;
  delete dialog.dataset.changeMilliseconds;
  const clear = [].concat(start.clear || []);  // one point, as an earlier page kept it, or several
  const tolerance = clear.length > 0 ? String(clear[0].tolerance) : String(defaultTolerance);
  dialog.returnValue = '';
  dialog.dataset.state = 'fitting';
  dialog.dataset.fits = '0';
  fitElement('fit-title').textContent = `Fit ${file.name} into slot ${hex2(slot)}`;
  fitElement('fit-use').disabled = true;
  fitElement('fit-keep-background').disabled = true;
  fitElement('fit-said').textContent = `Reading ${file.name} ...`;
  dialog.dataset.picture = 'none';  // its help and its portrait's room only once there is a picture
  fitElement('fit-stage').hidden = true;
  fitElement('fit-portrait').hidden = true;
  fitElement('fit-controls').hidden = true;
  fitElement('fit-said').dataset.tone = '';
  fitElement('fit-tolerance').value = fitElement('fit-tolerance-value').value = tolerance;
  fitElement('fit-backdrop').value = 'checker';
  fitElement('fit-backdrop-colour').hidden = true;
  setPoints([]);
  if (!quiet) dialog.showModal();
  let bytes;
  let shown = null;
  try {
    bytes = new Uint8Array(await file.arrayBuffer());
    shown = await createImageBitmap(file).catch(() => null);  // upright, as the tool turns it
  } catch (error) {
    if (quiet) return false;
    fitRefused(`${file.name} could not be read: ${error.message || error}`);
    return true;
  }
  const crop = start.crop || null;
  const answer = await hooks.ask('fit', { bytes, name: file.name, slot, crop, clear: clear.length > 0 ? clear : null });
  if (generation !== fit.generation || (!quiet && !dialog.open)) return !quiet;  // closed, or another picture since
  if (answer.status !== 0 || !answer.fitted) {
    if (quiet) {
      hooks.ask('fitClosed');
      return false;
    }
    fitRefused(answer.text || `${file.name}: the tool could not fit it (exit status ${answer.status})`);
    return true;
  }
  if (quiet) dialog.showModal();
  fit.picture = { width: answer.fitted.width, height: answer.fitted.height };
  fit.box = answer.fitted.crop;
  setPoints(clear.map(({ x, y }) => ({ x, y })));
  showFitPicture(shown);
  showFit(answer, requestWords());
  return true;
}

// Whether the view is open (a picture being fitted).
const fitViewOpen = () => !!(fit.dialog && fit.dialog.open);

function fitRefused(text) {
  fit.dialog.dataset.state = 'refused';
  fitElement('fit-said').textContent = text;
  fitElement('fit-said').dataset.tone = 'refused';
  fitElement('fit-use').disabled = true;
}

// The picture, as large as the view has room for, with the box over it.
function showFitPicture(bitmap) {
  const stage = fitElement('fit-stage');
  const canvas = fitElement('fit-picture');
  // Narrow, the view fills the window: the picture takes over a third of its
  // height, the portrait and its controls the rest (page.css).
  const narrow = window.matchMedia('(max-width: 700px)').matches;
  const room = narrow ? { w: window.innerWidth - 28, h: window.innerHeight * 0.38 } : { w: 560, h: Math.min(480, window.innerHeight - 260) };
  fit.scale = viewScale(fit.picture, room.w, room.h);
  const width = Math.max(1, Math.round(fit.picture.width * fit.scale));
  const height = Math.max(1, Math.round(fit.picture.height * fit.scale));
  canvas.width = width;
  canvas.height = height;
  stage.style.width = `${width}px`;
  stage.style.height = `${height}px`;
  const context = canvas.getContext('2d');
  context.imageSmoothingEnabled = fit.scale < 1;
  context.imageSmoothingQuality = 'high';
  if (bitmap) context.drawImage(bitmap, 0, 0, width, height);
  else context.fillRect(0, 0, width, height);  // the browser cannot show it; the tool reads it
  canvas.setAttribute('aria-label', `${fit.file.name}, ${fit.picture.width} x ${fit.picture.height} pixels`);
  fit.dialog.dataset.picture = 'shown';
  stage.hidden = false;
  fitElement('fit-portrait').hidden = false;
  fitElement('fit-controls').hidden = false;
  placeFitBox();
}

function placeFitBox() {
  const element = fitElement('fit-box');
  const { x, y, w, h } = fit.box;
  Object.assign(element.style, { left: `${x * fit.scale}px`, top: `${y * fit.scale}px`, width: `${w * fit.scale}px`, height: `${h * fit.scale}px` });
  element.setAttribute('aria-label', `Crop box: ${w} x ${h} pixels at ${x}, ${y} of the picture's ${fit.picture.width} x ${fit.picture.height}`);
  fit.dialog.dataset.crop = cropWords(fit.box);
}

// The fit the tool is asked for now: the box, and the point when it lies in it.
function fitRequest() {
  const tolerance = Number(fitElement('fit-tolerance').value);
  const inside = fit.points.filter((point) => cellOfPoint(fit.box, point.x, point.y));
  const clear = inside.length > 0 ? inside.map((point) => ({ ...point, tolerance })) : null;
  return { slot: fit.slot, crop: fit.box, clear };
}
const requestWords = () => JSON.stringify(fitRequest());

// A change of box or background: the tool runs again, one run at a time, the
// last change always the last run.
async function refit() {
  fit.changed = performance.now();
  placeFitBox();
  fitElement('fit-use').disabled = true;
  fit.dialog.dataset.state = 'fitting';
  fit.wanted = true;
  if (fit.running) return;
  fit.running = true;
  try {
    while (fit.wanted) {
      fit.wanted = false;
      const words = requestWords();
      const generation = fit.generation;
      const answer = await fit.hooks.ask('fit', fitRequest());
      if (!fit.dialog.open) return;
      if (generation !== fit.generation) continue;  // the view opened again since: its own changes next
      showFit(answer, words);
    }
  } finally {
    fit.running = false;
  }
}

function showFit(answer, words) {
  fit.answer = answer;
  fit.asked = words;
  const said = fitElement('fit-said');
  if (answer.status !== 0 || !answer.fitted) {
    said.textContent = answer.text;
    said.dataset.tone = 'refused';
    fit.dialog.dataset.state = 'refused';
    return;
  }
  const { colours, seeThrough, crop } = answer.fitted;
  const outside = fit.points.some((point) => !cellOfPoint(fit.box, point.x, point.y));
  const inUse = JSON.parse(words).clear || [];
  said.dataset.tone = '';
  said.textContent = `${colours} colour${colours === 1 ? '' : 's'}, ${seeThrough} see-through pixel${seeThrough === 1 ? '' : 's'} `
    + `(/crop ${cropWords(crop)}${inUse.map((point) => ` /clear ${clearWords(point, point.tolerance)}`).join('')}).`
    + (outside ? ' A background point lies outside the box, and is not used: click the background again.'
      : seeThrough === 0 ? ' Click the background to let the game\'s backdrop show.' : '')
    + framingWords(answer.fitted);
  fit.pixels = answer.pixels;
  drawFitPortrait();
  fitElement('fit-keep-background').disabled = fit.points.length === 0;
  if (!fit.wanted) {
    fitElement('fit-use').disabled = false;
    fit.dialog.dataset.state = 'shown';
    // The time from the last change to the frame that shows its portrait.
    const { changed, generation } = fit;
    requestAnimationFrame(() => setTimeout(() => {
      if (changed && generation === fit.generation) fit.dialog.dataset.changeMilliseconds = String(Math.round(performance.now() - changed));
    }, 0));
  }
  fit.dialog.dataset.fits = String(Number(fit.dialog.dataset.fits) + 1);
  fit.dialog.dataset.milliseconds = String(Math.round(answer.milliseconds));
}

// How the tool chose the box, when it did (the fitted record's FRAMING).
function framingWords({ framing, faces }) {
  if (framing === 'face') return faces > 1 ? ` The box is framed on the largest of the ${faces} faces found.` : ' The box is framed on the face found.';
  if (framing === 'opaque') return ' No face found: the box is framed on the picture\'s opaque pixels.';
  return '';
}

// The portrait six times its size: entry 0 shows what lies behind it.
function drawFitPortrait() {
  const canvas = fitElement('fit-portrait');
  const context = canvas.getContext('2d');
  const cell = canvas.width / cellsAcross;
  // The portrait and what lies behind entry 0, made at its own size and
  // drawn once, scaled with hard edges.
  const hex = fitElement('fit-backdrop').value === 'colour' ? fitElement('fit-backdrop-colour').value : '';
  const colour = hex ? [1, 3, 5].map((at) => parseInt(hex.slice(at, at + 2), 16)) : null;
  const rgba = new Uint8ClampedArray(cellsAcross * cellsDown * 4);
  for (let i = 0, to = 0; i < cellsAcross * cellsDown; ++i, to += 4) {
    if (fit.pixels && fit.pixels[to + 3] !== 0) {
      rgba.set(fit.pixels.subarray(to, to + 3), to);
    } else {
      const x = i % cellsAcross, y = (i - x) / cellsAcross;
      rgba.fill(colour ? 0 : ((x >> 1) + (y >> 1)) % 2 ? 0xcf : 0x8f, to, to + 3);
      if (colour) rgba.set(colour, to);
    }
    rgba[to + 3] = 255;
  }
  const small = new OffscreenCanvas(cellsAcross, cellsDown);
  small.getContext('2d').putImageData(new ImageData(rgba, cellsAcross, cellsDown), 0, 0);
  context.imageSmoothingEnabled = false;
  context.drawImage(small, 0, 0, canvas.width, canvas.height);
  for (const point of fit.box ? fit.points : []) {  // where the background was picked: a ring round each cell
    const picked = cellOfPoint(fit.box, point.x, point.y);
    if (!picked) continue;
    context.strokeStyle = '#ff4fd8';
    context.lineWidth = 2;
    context.beginPath();
    context.arc((picked.x + 0.5) * cell, (picked.y + 0.5) * cell, cell, 0, 2 * Math.PI);
    context.stroke();
  }
  if (document.activeElement === canvas && canvas.dataset.keys === 'on') {
    context.strokeStyle = '#fdd663';
    context.lineWidth = 2;
    context.strokeRect(fit.cursor.x * cell + 1, fit.cursor.y * cell + 1, cell - 2, cell - 2);
  }
}

function wireFitBox() {
  const box = fitElement('fit-box');
  let drag = null;
  box.addEventListener('pointerdown', (event) => {
    if (!fit.box) return;
    event.preventDefault();
    box.focus();
    box.setPointerCapture(event.pointerId);
    drag = { resize: event.target.id === 'fit-handle', x: event.clientX, y: event.clientY, box: fit.box };
  });
  box.addEventListener('pointermove', (event) => {
    if (!drag) return;
    const dx = (event.clientX - drag.x) / fit.scale, dy = (event.clientY - drag.y) / fit.scale;
    const next = drag.resize
      ? resizeBox(drag.box, drag.box.w + Math.max(dx, (dy * cellsAcross) / cellsDown), fit.picture)
      : moveBox(drag.box, Math.round(dx), Math.round(dy), fit.picture);
    if (cropWords(next) === cropWords(fit.box)) return;
    fit.box = next;
    refit();
  });
  const end = () => { drag = null; };
  box.addEventListener('pointerup', end);
  box.addEventListener('pointercancel', end);
  box.addEventListener('keydown', (event) => {
    if (!fit.box) return;
    const next = boxAfterKey(fit.box, event.key, keyStep(fit.picture, event.shiftKey), fit.picture);
    if (!next) return;
    event.preventDefault();
    if (cropWords(next) === cropWords(fit.box)) return;
    fit.box = next;
    refit();
  });
}

// The background points, each listed with a button that takes it back; the
// view's data-clear gives them as X,Y words.
function setPoints(points) {
  fit.points = points;
  const list = fitElement('fit-points');
  list.replaceChildren(...points.map((point, index) => {
    const item = document.createElement('li');
    const words = `${point.x},${point.y}`;
    item.append(`Background point ${words} `);
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = 'Take back';
    button.setAttribute('aria-label', `Take back the background point ${words}`);
    button.addEventListener('click', () => {
      setPoints(fit.points.filter((_, k) => k !== index));
      refit();
    });
    item.append(button);
    return item;
  }));
  if (points.length > 0) fit.dialog.dataset.clear = points.map(({ x, y }) => `${x},${y}`).join(' ');
  else delete fit.dialog.dataset.clear;
  fitElement('fit-keep-background').disabled = points.length === 0;
}

// The background point: the picture pixel of the portrait's cell clicked,
// added to those picked before.
function pickBackground(cx, cy) {
  if (!fit.box) return;
  const point = pointOfCell(fit.box, cx, cy);
  if (fit.points.some(({ x, y }) => x === point.x && y === point.y)) return;
  setPoints([...fit.points, point]);
  refit();
}

function wireFitPortrait() {
  const canvas = fitElement('fit-portrait');
  canvas.addEventListener('click', (event) => {
    const bounds = canvas.getBoundingClientRect();
    const cx = Math.min(cellsAcross - 1, Math.floor(((event.clientX - bounds.left) * cellsAcross) / bounds.width));
    const cy = Math.min(cellsDown - 1, Math.floor(((event.clientY - bounds.top) * cellsDown) / bounds.height));
    canvas.dataset.keys = 'off';
    pickBackground(Math.max(0, cx), Math.max(0, cy));
  });
  canvas.addEventListener('keydown', (event) => {
    const moves = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };
    if (moves[event.key]) {
      const step = event.shiftKey ? 8 : 1;
      fit.cursor = {
        x: Math.min(cellsAcross - 1, Math.max(0, fit.cursor.x + moves[event.key][0] * step)),
        y: Math.min(cellsDown - 1, Math.max(0, fit.cursor.y + moves[event.key][1] * step)),
      };
    } else if (event.key === 'Enter' || event.key === ' ') {
      pickBackground(fit.cursor.x, fit.cursor.y);
    } else {
      return;
    }
    event.preventDefault();
    canvas.dataset.keys = 'on';
    drawFitPortrait();
  });
  canvas.addEventListener('blur', drawFitPortrait);
}

// "Use it": the file of the fit shown, once it is the fit of what is chosen now.
async function useFit() {
  if (fit.running || fit.asked !== requestWords() || !fit.answer || !fit.answer.bmp) return;
  const { bmp } = fit.answer;
  const { crop, clear } = JSON.parse(fit.asked);
  fit.dialog.close('used');
  await fit.hooks.use({ name: fit.file.name, slot: fit.slot, bytes: bmp, crop, clear });
}
