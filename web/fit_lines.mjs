// Reads what a run of /fit /lines says (docs/program-lines.md): the fitted
// record (the picture's upright size, the crop box the tool used, the file it
// wrote, its colours and see-through pixels), the exit status and every
// message. A pure module, joined into the worker's script after lines.mjs;
// node --test checks it.
import { readRecords } from './lines.mjs';

export function readFit(text) {
  const answer = { format: false, fitted: null, status: -1, messages: [] };
  for (const r of readRecords(text)) {
    answer.messages.push(...r.messages);
    if (r.kind === 'format') answer.format = r.fields[0] === 'tvn-lines';
    if (r.kind === 'fitted') {
      const [width, height, orientation, x, y, w, h, path, colours, seeThrough, how] = r.fields;
      answer.fitted = {
        width: Number(width), height: Number(height), orientation: Number(orientation),
        crop: { x: Number(x), y: Number(y), w: Number(w), h: Number(h) },
        path, colours: Number(colours), seeThrough: Number(seeThrough), asItIs: how === 'as-is',
      };
    }
    if (r.kind === 'end') answer.status = Number(r.fields[0]);
  }
  return answer;
}
