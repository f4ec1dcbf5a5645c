// What a file is to the page, by its name: a portrait file for a slot, a zip
// of them, a picture that is no portrait file (for the fit view), or anything
// else (perhaps a ROM image: the tool decides). A pure module: the page's
// build joins it into the page's script; node --test checks it.

export const slotCount = 170;

export const hex2 = (slot) => slot.toString(16).toUpperCase().padStart(2, '0');

export const baseName = (path) => path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);

// The slot a file's name says, as the dump names the files ("05.png",
// "05.bmp"), or a browser's or a file manager's name for a copy of one:
// "05 (1).png", "05(2).png", "05-1.png", "05 - Copy.png", "05 - Copy (2).png",
// "05 copy.png", "05 copy 2.png". -1 when the name is no slot's.
export function slotOfName(path) {
  const match = /^([0-9A-Fa-f]{2})(?: ?\(\d+\)|-\d+| - [Cc]opy(?: \(\d+\))?| [Cc]opy(?: \d+)?)?\.(png|bmp)$/i.exec(baseName(path));
  if (!match) return -1;
  const slot = parseInt(match[1], 16);
  return slot < slotCount ? slot : -1;
}

// The slot a picture to fit is for, by the start of its name, as the
// console program's /fit reads a roster: its slot's two digits, then a dot, a
// space, a parenthesis or a dash ("05.jpg", "05 Smith.png", "05 (1).jpg",
// "05-2.jpg"). -1 when its name begins with no slot.
const slotStart = /^([0-9A-Fa-f]{2})(?=$|[. (-])/;
export function slotOfPicture(path) {
  const match = slotStart.exec(baseName(path));
  if (!match) return -1;
  const slot = parseInt(match[1], 16);
  return slot < slotCount ? slot : -1;
}

const pictureTypes = /\.(jpe?g|gif|webp|avif|heic|tiff?)$/i;

// A file's kind: 'portrait' (a PNG or BMP file), 'zip', 'picture' (a photo or
// a drawing in a format no portrait file has) or 'other'.
export function kindOf(path) {
  const name = baseName(path);
  if (/\.(png|bmp)$/i.test(name)) return 'portrait';
  if (/\.zip$/i.test(name)) return 'zip';
  if (pictureTypes.test(name)) return 'picture';
  return 'other';
}

export const extensionOf = (path) => (/\.(png|bmp)$/i.exec(path) || [])[1]?.toLowerCase();

// Why a portrait file's name places it nowhere.
export function whyUnplaced(path) {
  const named = /^([0-9A-Fa-f]{2})[ .(-]/.exec(baseName(path));
  if (named && parseInt(named[1], 16) >= slotCount) {
    return `no slot ${named[1].toUpperCase()}: the slots run from 00 to ${hex2(slotCount - 1)}`;
  }
  return 'its name is no slot (05.png, 05.bmp): drop it on the slot\'s cell, or use "Replace with a file" in the slot\'s detail';
}
