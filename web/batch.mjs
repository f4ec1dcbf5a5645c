// Placing a batch of dropped or chosen files, and what a batch's results add
// up to. A pure module, joined into the page's and the worker's scripts;
// node --test checks it.
import { slotOfName, slotOfPicture, kindOf, extensionOf, whyUnplaced, hex2 } from './names.mjs';

// Where each file of a drop goes. A file whose name is a slot's goes to that
// slot wherever it was dropped (byName: it was dropped on another cell); a
// picture to fit goes to the slot its name begins with (slotOfPicture); a
// portrait file or a picture whose name is no slot goes to the cell it was
// dropped on (onSlot, byCell), when it is the only such file of the drop.
// Gives, by the files' indices: portraits { index, slot, extension, byName },
// pictures (to fit) { index, slot, byCell }, zips, candidates (maybe a ROM
// image), and unplaced { index, why, pictureSlot } (pictureSlot: the slot
// its name begins with, for a PNG or BMP that turns out to be a picture).
export function placeBatch(names, onSlot = -1) {
  const placed = { portraits: [], pictures: [], zips: [], candidates: [], unplaced: [] };
  const nameless = names.filter((name) => (kindOf(name) === 'portrait' && slotOfName(name) < 0)
                                       || (kindOf(name) === 'picture' && slotOfPicture(name) < 0));
  const cellTakes = onSlot >= 0 && nameless.length === 1;
  names.forEach((name, index) => {
    const kind = kindOf(name);
    if (kind === 'zip') placed.zips.push(index);
    if (kind === 'other') placed.candidates.push(index);
    if (kind !== 'portrait' && kind !== 'picture') return;
    const named = kind === 'portrait' ? slotOfName(name) : slotOfPicture(name);
    const slot = named >= 0 ? named : cellTakes ? onSlot : -1;
    if (kind === 'picture') {
      placed.pictures.push({ index, slot, byCell: named < 0 && slot >= 0 });
    } else if (slot >= 0) {
      placed.portraits.push({ index, slot, extension: extensionOf(name), byName: named >= 0 && onSlot >= 0 && named !== onSlot });
    } else {
      placed.unplaced.push({ index, why: whyUnplaced(name), pictureSlot: slotOfPicture(name) });
    }
  });
  return placed;
}

// The runs of the tool's check a batch needs: the files of one format, at
// most one a slot (a slot's second file of a format goes into a later round).
// Each round: { extension, files: [index into files] }.
export function checkRounds(files) {
  const rounds = [];
  for (const extension of ['bmp', 'png']) {
    const taken = [];  // per round, the slots in it
    files.forEach((file, index) => {
      if (file.extension !== extension) return;
      let round = taken.findIndex((slots) => !slots.has(file.slot));
      if (round < 0) {
        round = taken.length;
        taken.push(new Set());
        rounds.push({ extension, files: [] });
      }
      taken[round].add(file.slot);
      rounds[rounds.length - taken.length + round].files.push(index);
    });
  }
  return rounds;
}

const accepted = (verdict) => verdict === 'changes' || verdict === 'unchanged';

// Of the files given in order, the one that counts for each slot: the last
// accepted one. Map slot -> index.
export function countingFiles(files, verdicts) {
  const counting = new Map();
  files.forEach((file, index) => {
    if (accepted(verdicts[index])) counting.set(file.slot, index);
  });
  return counting;
}

// A batch's results, { verdict, counts } per file (counts: its file is the
// one that counts for its slot) with the unplaced files and the pictures the
// fit refused (counted as refused), as one line:
// "150 replaced, 4 unchanged, 15 work-RAM slots skipped, 1 refused".
export function summary(results, unplaced = 0, notFitted = 0) {
  let replaced = 0, unchanged = 0, ram = 0, outside = 0, refused = notFitted;
  for (const r of results) {
    if (r.verdict === 'refused') ++refused;
    else if (r.verdict === 'ram' || r.verdict === 'zero') ++ram;
    else if (r.verdict === 'outside') ++outside;
    else if (r.counts && r.verdict === 'changes') ++replaced;
    else if (r.counts) ++unchanged;
  }
  const plural = (n, one, many) => `${n} ${n === 1 ? one : many}`;
  const parts = [];
  if (replaced) parts.push(`${replaced} replaced`);
  if (unchanged) parts.push(`${unchanged} unchanged`);
  if (ram) parts.push(`${plural(ram, 'work-RAM slot', 'work-RAM slots')} skipped`);
  if (outside) parts.push(`${plural(outside, 'slot', 'slots')} past the image's end skipped`);
  if (refused) parts.push(`${refused} refused`);
  if (unplaced) parts.push(`${unplaced} not placed`);
  return { replaced, unchanged, skipped: ram + outside, refused, unplaced, line: parts.join(', ') || 'nothing given' };
}

// The status line's words for one file's result.
export function resultLine(r) {
  const slot = hex2(r.slot);
  const said = r.messages && r.messages.length ? `: ${r.messages.join(' ')}` : '';
  switch (r.verdict) {
    case 'changes':
      if (!r.counts) return `${r.name}: accepted, but a later file for slot ${slot} counts`;
      return r.byName ? `${r.name} replaced slot ${slot}, as its name says` : `${r.name} replaced slot ${slot}`;
    case 'unchanged':
      if (!r.counts) return `${r.name}: accepted, but a later file for slot ${slot} counts`;
      return `${r.name}: slot ${slot} unchanged (the image already holds this portrait)`;
    case 'refused':
      return `${r.name} refused for slot ${slot}${said}`;
    default:
      return `${r.name} not inserted: slot ${slot} is not in the image${said}`;
  }
}
