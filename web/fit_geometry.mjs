// The fit view's crop box: a box { x, y, w, h } in the upright picture's
// pixels, kept at the portrait's 48:56 and inside the picture { width,
// height } as the user drags, resizes or moves it with the keys. A pure
// module: the page's build joins it into the page's script; node --test
// checks it. The fit itself (the crop, the scale, the background, the
// colours) is the tool's: this only says which box and which point to ask for.

export const cellsAcross = 48;
export const cellsDown = 56;
export const smallestWidth = 12;  // a box of 12 x 14 pixels: any smaller is hard to grab

const clamp = (value, low, high) => Math.min(Math.max(value, low), high);

// The height of a box w pixels wide, nearest to 48:56.
export const heightFor = (w) => Math.round((w * cellsDown) / cellsAcross);

// The widest box that fits in width x height pixels.
export function largestWidth(width, height) {
  let w = Math.min(width, Math.floor((height * cellsAcross) / cellsDown));
  while (w > 1 && heightFor(w) > height) --w;
  while (w + 1 <= width && heightFor(w + 1) <= height) ++w;
  return Math.max(w, 1);
}

// The box moved by dx, dy pixels, stopped at the picture's edges.
export function moveBox(box, dx, dy, picture) {
  return { ...box, x: clamp(box.x + dx, 0, picture.width - box.w), y: clamp(box.y + dy, 0, picture.height - box.h) };
}

// The box made w pixels wide (its height at 48:56). anchor 'corner' keeps
// its top left where it is (a drag of the bottom right handle): the box
// grows only as far as the picture goes from there. anchor 'centre' keeps
// its centre and, where the new size reaches an edge, slides inside.
export function resizeBox(box, w, picture, anchor = 'corner') {
  const largest = largestWidth(picture.width, picture.height);
  const least = Math.min(smallestWidth, largest);
  if (anchor === 'corner') {
    let most = Math.min(largest, picture.width - box.x);
    while (most > least && heightFor(most) > picture.height - box.y) --most;
    const width = clamp(Math.round(w), least, Math.max(most, least));
    return moveBox({ x: box.x, y: box.y, w: width, h: heightFor(width) }, 0, 0, picture);
  }
  const width = clamp(Math.round(w), least, largest);
  const centreX = box.x + box.w / 2, centreY = box.y + box.h / 2;
  const sized = { x: Math.round(centreX - width / 2), y: Math.round(centreY - heightFor(width) / 2), w: width, h: heightFor(width) };
  return moveBox(sized, 0, 0, picture);
}

// What a key does to the box: the arrows move it (by step pixels), + and -
// (or = and _) make it larger and smaller by step pixels across, about its
// centre. null for any other key.
export function boxAfterKey(box, key, step, picture) {
  const moves = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };
  if (moves[key]) return moveBox(box, moves[key][0] * step, moves[key][1] * step, picture);
  if (key === '+' || key === '=') return resizeBox(box, box.w + step, picture, 'centre');
  if (key === '-' || key === '_') return resizeBox(box, box.w - step, picture, 'centre');
  return null;
}

// The step of a key press: a hundredth of the picture's longer side (at
// least one pixel), ten times that with Shift.
export function keyStep(picture, shift) {
  const step = Math.max(1, Math.round(Math.max(picture.width, picture.height) / 100));
  return shift ? 10 * step : step;
}

// The portrait's cell (0 to 47, 0 to 55) a picture pixel falls in, through
// the box. null when the pixel lies outside the box.
export function cellOfPoint(box, x, y) {
  if (x < box.x || y < box.y || x >= box.x + box.w || y >= box.y + box.h) return null;
  return { x: Math.floor(((x - box.x) * cellsAcross) / box.w), y: Math.floor(((y - box.y) * cellsDown) / box.h) };
}

// A picture pixel inside the box that falls in the portrait's cell cx, cy
// (the point a click on that cell of the portrait gives the background fill).
export function pointOfCell(box, cx, cy) {
  const along = (origin, size, cells, c) => origin + Math.min(size - 1, Math.ceil((c * size) / cells));
  return { x: along(box.x, box.w, cellsAcross, cx), y: along(box.y, box.h, cellsDown, cy) };
}

// The scale at which a picture is shown in a space at most maxWidth x
// maxHeight (never above 1: a small picture keeps its pixels, one to one,
// or whole multiples up to 8 when it is smaller than the space).
export function viewScale(picture, maxWidth, maxHeight) {
  const fits = Math.min(maxWidth / picture.width, maxHeight / picture.height);
  return fits >= 1 ? Math.min(8, Math.floor(fits)) : fits;
}

// Whether a PNG's or a BMP's header gives the portrait's size, 48 x 56 (true
// for any other file: the tool decides what it is). A picture of another
// size goes to the fit view rather than to the insert.
export function portraitSized(bytes) {
  const word = (at, little) => {
    const b = bytes.subarray(at, at + 4);
    return little ? (b[0] | (b[1] << 8) | (b[2] << 16) | (b[3] << 24)) : ((b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3]);
  };
  const png = [0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A];
  if (bytes.length >= 24 && png.every((b, i) => bytes[i] === b)) return word(16, false) === cellsAcross && word(20, false) === cellsDown;
  if (bytes.length >= 26 && bytes[0] === 0x42 && bytes[1] === 0x4D && word(14, true) >= 40) {
    return word(18, true) === cellsAcross && Math.abs(word(22, true)) === cellsDown;
  }
  return true;
}

// The crop box's words for the tool's /crop (X,Y,W,H) and a point's for its
// /clear (X,Y,TOLERANCE).
export const cropWords = (box) => `${box.x},${box.y},${box.w},${box.h}`;
export const clearWords = (point, tolerance) => `${point.x},${point.y},${tolerance}`;
