// Reads what a run of /fit /lines says (docs/program-lines.md): the fitted
// record (the picture's upright size, the crop box the tool used, the file it
// wrote, its colours and see-through pixels, how the box was chosen and the
// face it was framed on), the exit status and every
// message. A pure module, joined into the worker's script after lines.mjs;
// node --test checks it.
import { readRecords } from './lines.mjs';

function readFitted(fields) {
  const [width, height, orientation, x, y, w, h, path, colours, seeThrough, how, framing, faces, ...face] = fields;
  return {
    width: Number(width), height: Number(height), orientation: Number(orientation),
    crop: { x: Number(x), y: Number(y), w: Number(w), h: Number(h) },
    path, colours: Number(colours), seeThrough: Number(seeThrough), asItIs: how === 'as-is',
    framing, faces: Number(faces),
    face: Number(faces) > 0 ? { x: Number(face[0]), y: Number(face[1]), w: Number(face[2]), h: Number(face[3]) } : null,
  };
}

export function readFit(text) {
  const answer = { format: false, fitted: null, status: -1, messages: [] };
  for (const r of readRecords(text)) {
    answer.messages.push(...r.messages);
    if (r.kind === 'format') answer.format = r.fields[0] === 'tvn-lines';
    if (r.kind === 'fitted') answer.fitted = readFitted(r.fields);
    if (r.kind === 'end') answer.status = Number(r.fields[0]);
  }
  return answer;
}

// What a run of /fit /lines on several pictures says: per picture, in the
// order given, its path, the slot its name gives (-1: none), its fitted
// record or its refusal's status (0 when fitted), and its messages; the
// closing counts; the exit status and every message.
export function readFits(text) {
  const answer = { format: false, pictures: [], counts: null, status: -1, messages: [] };
  let picture = null;
  for (const r of readRecords(text)) {
    answer.messages.push(...r.messages);
    if (r.kind === 'format') answer.format = r.fields[0] === 'tvn-lines';
    if (r.kind === 'picture') {
      const [path, slot] = r.fields;
      picture = { path, slot: slot === 'none' ? -1 : parseInt(slot, 16), fitted: null, status: -1, messages: [...r.messages] };
      answer.pictures.push(picture);
    } else if (picture && (r.kind === 'fitted' || r.kind === 'refused')) {
      picture.messages.push(...r.messages);
      if (r.kind === 'fitted') {
        picture.fitted = readFitted(r.fields);
        picture.status = 0;
      } else {
        picture.status = Number(r.fields[0]);
      }
      picture = null;
    } else if (picture && r.kind === 'note') {
      picture.messages.push(...r.messages);
    }
    if (r.kind === 'fits') {
      const [fitted, refused, passed] = r.fields.map(Number);
      answer.counts = { fitted, refused, passed };
    }
    if (r.kind === 'end') answer.status = Number(r.fields[0]);
  }
  return answer;
}
