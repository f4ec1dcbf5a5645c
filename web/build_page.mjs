// Builds the one-file page: the template with its style and scripts put in
// place of the markers, so that the page needs nothing beside it.
//   node build_page.mjs page.html page.css names.mjs,batch.mjs,page.js fflate.js tvn.js names.mjs,...,worker.js out.html --version=V --licence=NAME=FILE...
// A script given as a list (commas) is its files joined in that order, the
// pure modules first: their import lines and export words are dropped, so
// that they share the script's one scope (node --test loads them as modules).
// The zip library, the tool and worker.js go into one script element the
// browser does not run: the page starts them as its worker. The options, in
// any place, fill the about block (see about.mjs).
import { readFileSync, writeFileSync } from 'node:fs';
import { aboutBlock } from './about.mjs';

const options = process.argv.slice(2).filter((a) => a.startsWith('--'));
const [template, style, script, zip, tool, worker, out] = process.argv.slice(2).filter((a) => !a.startsWith('--'));
const read = (path) => readFileSync(path, 'utf8');
const asScript = (code) => code.replace(/^import [^;]*;\n/gm, '').replace(/^export /gm, '');
const joined = (list) => list.split(',').map((path) => (path.endsWith('.mjs') ? asScript(read(path)) : read(path))).join('\n');
// Inside a script element nothing may close it early.
const inline = (code) => code.replace(/<\/(script)/gi, '<\\/$1').replace(/<!--/g, '<\\!--');
const parts = {
  '<!-- about -->': aboutBlock(options),
  '/* style */': read(style),
  '/* zip */': inline(read(zip)),
  '/* tool */': inline(read(tool)),
  '/* worker */': inline(joined(worker)),
  '/* page */': inline(joined(script)),
};
let html = read(template);
for (const [marker, text] of Object.entries(parts)) {
  const at = html.indexOf(marker);
  if (at < 0) throw new Error(`${template} has no ${marker}`);
  html = html.slice(0, at) + text + html.slice(at + marker.length);
}
writeFileSync(out, html);
console.log(`${out}: ${html.length} bytes`);
