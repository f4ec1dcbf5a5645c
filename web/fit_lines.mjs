// Reads what a run of /fit /lines says (docs/program-lines.md): the fitted
// record (the picture's upright size, the crop box the tool used, the file it
// wrote, its colours and see-through pixels, how the box was chosen and the
// face it was framed on), the exit status and every
// message. A pure module, joined into the worker's script after lines.mjs;
// node --test checks it.
import { readRecords } from './lines.mjs';

export function readFit(text) {
  const answer = { format: false, fitted: null, status: -1, messages: [] };
  for (const r of readRecords(text)) {
    answer.messages.push(...r.messages);
    if (r.kind === 'format') answer.format = r.fields[0] === 'tvn-lines';
    if (r.kind === 'fitted') {
      const [width, height, orientation, x, y, w, h, path, colours, seeThrough, how, framing, faces, ...face] =
        r.fields;
      answer.fitted = {
        width: Number(width), height: Number(height), orientation: Number(orientation),
        crop: { x: Number(x), y: Number(y), w: Number(w), h: Number(h) },
        path, colours: Number(colours), seeThrough: Number(seeThrough), asItIs: how === 'as-is',
        framing, faces: Number(faces),
        face: Number(faces) > 0 ? { x: Number(face[0]), y: Number(face[1]), w: Number(face[2]), h: Number(face[3]) } : null,
      };
    }
    if (r.kind === 'end') answer.status = Number(r.fields[0]);
  }
  return answer;
}
