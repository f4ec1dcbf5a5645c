// The page's "About and licences" block: the version and the licence texts,
// put in place of the template's <!-- about --> marker at build time.
//   aboutBlock(['--version=0.8.0', '--licence=tvn=LICENSE', '--licence=libpng=path', ...])
// Each --licence names what the page carries and the file of its licence.
import { readFileSync } from 'node:fs';

const escape = (text) =>
  text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');

export function aboutBlock(options) {
  let version;
  const licences = [];
  for (const option of options) {
    const [, key, value] = option.match(/^--([a-z]+)=(.*)$/s) ?? [];
    if (key === 'version') version = value;
    else if (key === 'licence' && value.includes('=')) {
      const at = value.indexOf('=');
      licences.push({ name: value.slice(0, at), text: readFileSync(value.slice(at + 1), 'utf8') });
    } else throw new Error(`unknown option ${option}`);
  }
  if (!version) throw new Error('no --version=');
  if (licences.length === 0) throw new Error('no --licence=');
  const others = licences.slice(1).map((l) => escape(l.name));
  // Styled in place (the block is all the page has of it).
  const sections = licences.map((l, i) => [
    `<section aria-labelledby="licence-${i}">`,
    `<h3 id="licence-${i}" style="font-size: 14px; margin: 12px 0 4px">${escape(l.name)}</h3>`,
    `<pre style="white-space: pre-wrap; font-size: 12px; max-width: 80ch">${escape(l.text.trimEnd())}</pre>`,
    '</section>',
  ].join('\n'));
  return [
    `<div style="padding: 8px 16px 16px; color: var(--dim, #9aa0a6)">`,
    `<p id="version">tvn ${escape(version)}</p>`,
    '<details id="licences">',
    '<summary style="cursor: pointer">About and licences</summary>',
    `<p>tvn ${escape(version)} is free software under the MIT licence below. The page carries `
      + `${others.slice(0, -1).join(', ')}${others.length > 1 ? ' and ' : ''}${others.at(-1) ?? ''} inside, `
      + 'each under its own licence: the texts are below, and in the release archives beside the page.</p>',
    ...sections,
    '</details>',
    '</div>',
  ].join('\n');
}
