// Reads the tool's program lines ("/lines": docs/program-lines.md): a record
// a line, tab-separated fields, the kind first, the tool's messages trailing.
// A pure module, joined into the worker's script; node --test checks it.

// A field as the tool wrote it, escaped, back to its text: \\, \t, \n, \r
// and \xHH (a control character; a byte that was not UTF-8, which no text
// holds, reads as U+FFFD).
export function unescapeField(field) {
  if (!field.includes('\\')) return field;
  return field.replace(/\\(?:x([0-9A-F]{2})|(.))/g, (escape, hex, c) => {
    if (hex !== undefined) {
      const code = parseInt(hex, 16);
      return code < 0x80 ? String.fromCharCode(code) : '\uFFFD';
    }
    return { '\\': '\\', t: '\t', n: '\n', r: '\r' }[c] ?? escape;
  });
}

// The fixed fields of each kind of record (the rest are messages).
const fixed = { format: 2, image: 4, slot: 4, file: 4, checked: 4, fitted: 17, picture: 2, refused: 1, fits: 3, end: 1, note: 0 };

// The records of a run's output, in order: { kind, fields, messages } each.
// A line of no known kind is kept as kind 'unknown' (a later version's).
export function readRecords(text) {
  const records = [];
  for (const raw of text.split('\n')) {
    const line = raw.endsWith('\r') ? raw.slice(0, -1) : raw;
    if (line === '') continue;
    const [kind, ...escaped] = line.split('\t');
    const rest = escaped.map(unescapeField);
    const count = fixed[kind];
    if (count === undefined) {
      records.push({ kind: 'unknown', fields: [kind, ...rest], messages: [] });
      continue;
    }
    // A slot record's colours are fields too: 4 fixed, then 32 colours.
    const fieldCount = kind === 'slot' && rest[1] === 'rom' ? count + 32 : count;
    records.push({ kind, fields: rest.slice(0, fieldCount), messages: rest.slice(fieldCount) });
  }
  return records;
}

// What a run of /display /slots /lines says: the image record, the slots,
// the exit status and every message (in order), and whether the run gave
// the format at all.
export function readSlotListing(text) {
  const records = readRecords(text);
  const answer = { format: false, image: null, slots: [], status: -1, messages: [] };
  for (const r of records) {
    answer.messages.push(...r.messages);
    if (r.kind === 'format') answer.format = r.fields[0] === 'tvn-lines';
    if (r.kind === 'image') {
      const [size, header, sizeCheck, identity] = r.fields;
      answer.image = { size: Number(size), headered: header === 'headered', expectedSize: sizeCheck === 'expected',
                       identity, warnings: r.messages };
    }
    if (r.kind === 'slot') {
      const [slot, holds, offset, address, ...colours] = r.fields;
      answer.slots[parseInt(slot, 16)] = {
        holds, offset, address,
        colours: colours.map((pair) => { const [word, rgb] = pair.split(':'); return { word, rgb }; }),
      };
    }
    if (r.kind === 'end') answer.status = Number(r.fields[0]);
  }
  return answer;
}

// What a run of /check /lines says: a file record a slot, the counts, the
// exit status and every message.
export function readCheck(text) {
  const records = readRecords(text);
  const answer = { format: false, files: [], counts: null, status: -1, messages: [] };
  for (const r of records) {
    answer.messages.push(...r.messages);
    if (r.kind === 'format') answer.format = r.fields[0] === 'tvn-lines';
    if (r.kind === 'file') {
      const [slot, path, verdict, status] = r.fields;
      answer.files[parseInt(slot, 16)] = { path, verdict, status: Number(status), messages: r.messages };
    }
    if (r.kind === 'checked') {
      const [changes, unchanged, refused, skipped] = r.fields.map(Number);
      answer.counts = { changes, unchanged, refused, skipped };
    }
    if (r.kind === 'end') answer.status = Number(r.fields[0]);
  }
  return answer;
}
