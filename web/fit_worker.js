// The worker's part of the fit view: the tool's /fit run on a picture the
// page was given, kept in the worker's file system while the view is open,
// with the crop box and the background point the user chose. Joined after
// worker.js, whose run, files, bitmapPixels and operations it uses; readFit
// and readFits come from fit_lines.mjs.
'use strict';

const fitting = '/fit';   // the picture being fitted, and the portrait file of the last fit
const fitState = { picture: '', decoded: false };

// The browser's decoding of a picture the tool does not read itself (a
// WebP, a GIF, ...), as a 32-bit BMP with alpha (a version 4 header), which
// it does: the pixels as the browser gives them, unchanged.
async function decodedAsBitmap(bytes) {
  const bitmap = await createImageBitmap(new Blob([bytes]), { premultiplyAlpha: 'none', colorSpaceConversion: 'none' });
  const { width, height } = bitmap;
  const canvas = new OffscreenCanvas(width, height);
  const context = canvas.getContext('2d', { willReadFrequently: true });
  context.drawImage(bitmap, 0, 0);
  bitmap.close();
  const rgba = context.getImageData(0, 0, width, height).data;
  const headerSize = 14 + 108;
  const file = new Uint8Array(headerSize + width * height * 4);
  const view = new DataView(file.buffer);
  file.set([0x42, 0x4D]);
  view.setUint32(2, file.length, true);
  view.setUint32(10, headerSize, true);
  view.setUint32(14, 108, true);
  view.setInt32(18, width, true);
  view.setInt32(22, height, true);  // bottom row first
  view.setUint16(26, 1, true);
  view.setUint16(28, 32, true);
  view.setUint32(30, 3, true);      // bit fields
  view.setUint32(34, width * height * 4, true);
  view.setUint32(54, 0x00FF0000, true);
  view.setUint32(58, 0x0000FF00, true);
  view.setUint32(62, 0x000000FF, true);
  view.setUint32(66, 0xFF000000, true);
  view.setUint32(70, 0x73524742, true);  // 'sRGB'
  for (let y = 0; y < height; ++y) {
    const from = y * width * 4;
    let to = headerSize + (height - 1 - y) * width * 4;
    for (let x = 0; x < width * 4; x += 4, to += 4) {
      file[to] = rgba[from + x + 2];
      file[to + 1] = rgba[from + x + 1];
      file[to + 2] = rgba[from + x];
      file[to + 3] = rgba[from + x + 3];
    }
  }
  return file;
}

// A run of the tool's /fit /lines in folder on the picture there, for slot,
// with the crop box and the background points when given: its answer
// (readFit) and its console text.
function runFit(folder, picture, slot, crop, clear) {
  const args = ['/fit', '/lines'];
  if (crop) args.push('/crop', `${crop.x},${crop.y},${crop.w},${crop.h}`);
  for (const point of [].concat(clear || [])) args.push('/clear', `${point.x},${point.y},${point.tolerance}`);
  args.push(picture, hex2(slot));
  removeTree(`${folder}/portraits`);  // each try starts afresh: the tool keeps no earlier try under a backup name
  return readFit(run(args, folder).text);
}

// What the page takes: the tool's pictures, and those the browser decodes.
const pageTakes = 'a PNG, a JPEG or a BMP (read by the tool), or a GIF, a WebP or an AVIF (read by the browser)';
const toolReads = /\.(png|jpe?g|bmp)$/i;

// The name a given picture has in the worker's folder: its own, a path's
// separators made plain.
const placedName = (name) => name.replace(/[\\/]/g, '_');
// What the page says of a picture neither the tool nor the browser reads.
const unreadWords = (name) => `${name} is not a picture the page reads: it takes ${pageTakes}`;

// A picture given, written into folder (emptied first) and fitted. A file
// named as none of the tool's formats that it refuses (65) and the browser
// can decode is fitted again from the browser's decoding (decoded: true);
// one neither reads is refused naming what the page takes. A PNG, JPEG or
// BMP the tool refuses stays refused with its reason, as the console
// program refuses it. Gives the answer and the name the picture has there.
async function fitGiven(folder, { bytes, name, slot, crop = null, clear = null }) {
  freshFolder(folder);
  let picture = placedName(name);
  writeFile(`${folder}/${picture}`, bytes);
  let answer = runFit(folder, picture, slot, crop, clear);
  let decoded = false;
  if (answer.status === 65 && !toolReads.test(name)) {
    let bitmap = null;
    try {
      bitmap = await decodedAsBitmap(bytes);
    } catch (error) { /* the browser cannot read it either */ }
    if (bitmap) {
      decoded = true;
      picture = `${picture}.bmp`;
      writeFile(`${folder}/${picture}`, bitmap);
      answer = runFit(folder, picture, slot, crop, clear);
    } else {
      answer = { ...answer, messages: [unreadWords(name)] };
    }
  }
  return { answer, picture, decoded };
}

// The answer as the page gets it: with the portrait file the fit wrote and
// its pixels when it made one.
function fitMade(folder, answer, decoded, started) {
  const made = { ...answer, decoded, text: answer.messages.join('\n'), milliseconds: performance.now() - started };
  if (answer.status !== 0 || !answer.fitted) return made;
  const bmp = readFile(`${folder}/${answer.fitted.path}`);
  return { ...made, bmp, pixels: bitmapPixels(bmp, true) };  // entry 0 see-through, as the console draws it
}

// A fit for the view: { bytes, name } the first time (the picture, kept),
// then the crop box and the background point. The tool's answer (readFit),
// its console text, and for a fit made the portrait file and its pixels.
async function fitPicture({ bytes, name, slot, crop = null, clear = null }) {
  const started = performance.now();
  if (bytes) {
    const given = await fitGiven(fitting, { bytes, name, slot, crop, clear });
    fitState.picture = given.picture;
    fitState.decoded = given.decoded;
    return fitMade(fitting, given.answer, given.decoded, started);
  }
  return fitMade(fitting, runFit(fitting, fitState.picture, slot, crop, clear), fitState.decoded, started);
}

// A roster: pictures { bytes, name } each, handed in one run to the tool's
// /fit /lines of several pictures, which fits each into the slot its name
// gives (one picture a slot) as it fits them with no switch. A picture the
// tool does not read by its name's format (a GIF, a WebP, an AVIF) is handed
// as the browser decodes it, a 32-bit BMP named as the picture with ".bmp"
// after, so that its name gives the same slot. Answers, in order, each
// picture's slot (-1: its name gives none), exit status (0: fitted), fitted
// record, the tool's words, and the portrait file the fit wrote.
async function fitRoster({ pictures }) {
  const folder = '/roster';
  freshFolder(folder);
  const handed = [];
  const written = new Set();
  for (const [index, { name, bytes }] of pictures.entries()) {
    let picture = placedName(name);
    let decoded = false;
    let file = bytes;
    if (!toolReads.test(name)) {
      try {
        file = await decodedAsBitmap(bytes);
        picture = `${picture}.bmp`;
        decoded = true;
      } catch (error) {
        file = bytes;  // the browser cannot read it either: the tool refuses it
      }
    }
    // Two files of one name each get a path: the later in a folder of its own.
    if (written.has(picture)) {
      fs().mkdir(`${folder}/${index}`);
      picture = `${index}/${picture}`;
    }
    written.add(picture);
    writeFile(`${folder}/${picture}`, file);
    handed.push({ picture, decoded });
  }
  const fits = readFits(run(['/fit', '/lines', ...handed.map(({ picture }) => picture)], folder).text);
  const fitted = pictures.map(({ name }, index) => {
    const told = fits.pictures[index] || { slot: -1, status: fits.status, fitted: null, messages: fits.messages };
    const { decoded } = handed[index];
    const unread = told.status !== 0 && !decoded && !toolReads.test(name);
    const messages = unread ? [unreadWords(name)] : told.messages;
    const answer = { slot: told.slot, status: told.status, fitted: told.fitted, decoded, text: messages.join('\n') };
    return told.status === 0 && told.fitted ? { ...answer, bmp: readFile(`${folder}/${told.fitted.path}`) } : answer;
  });
  fs().chdir('/');
  removeTree(folder);
  return { fitted };
}

operations.fit = fitPicture;
operations.fitRoster = fitRoster;
// The view closed: the picture and its fit leave the file system.
operations.fitClosed = () => {
  fs().chdir('/');
  removeTree(fitting);
  fitState.picture = '';
  return {};
};
