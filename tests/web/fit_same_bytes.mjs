// The browser build's /fit writes the same bytes as the native build's:
//   node tests/web/fit_same_bytes.mjs build-web/tvn.js build/tvn
// Each picture of fuzz/corpus/picture, a photo-sized JPEG made from one, and
// a photo with a face (python-matplotlib-data's, framed on the face), is
// fitted by both (with and without /dither, /png, /clear) and the files
// compared. The browser build runs here as in the page's worker, its
// in-memory file system fed from this one.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

const [script, native] = process.argv.slice(2).map((p) => resolve(p));
globalThis.self = globalThis;  // what the worker build looks for
globalThis.importScripts = () => {};
self.location = { href: 'file:///tvn.js' };
const createTvn = new Function(`${readFileSync(script, 'utf8')}\nreturn createTvn;`)();
const tool = await createTvn({ print: () => {}, printErr: () => {} });
tool.FS.mkdir('/work');

const corpus = resolve('fuzz/corpus/picture');
const work = mkdtempSync(join(tmpdir(), 'tvn-fit-'));
const pictures = readdirSync(corpus).map((name) => join(corpus, name));
const big = join(work, 'big.jpg');
execFileSync('convert', [join(corpus, 'photo.jpg'), '-resize', '1200x900!', '-quality', '92', big]);
pictures.push(big);
pictures.push('/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg');

let failures = 0;
for (const picture of pictures) {
  for (const switches of [[], ['/dither'], ['/png'], ['/clear', '3,3,20']]) {
    const extension = switches.includes('/png') ? 'png' : 'bmp';
    const args = ['/fit', ...switches, 'picture', '00'];
    writeFileSync(join(work, 'picture'), readFileSync(picture));
    rmSync(join(work, 'portraits'), { recursive: true, force: true });
    let nativeStatus = 0;
    try {
      execFileSync(native, args, { cwd: work, stdio: 'ignore' });
    } catch (error) {
      nativeStatus = error.status;
    }
    tool.FS.chdir('/work');
    tool.FS.writeFile('/work/picture', readFileSync(picture));
    const stack = tool.stackSave();
    let status;
    try {
      status = tool.callMain(args);
    } finally {
      tool.stackRestore(stack);
    }
    const label = `${picture.split('/').pop()} ${switches.join(' ')}`;
    if (status !== nativeStatus) {
      console.log(`FAILED ${label}: status ${status} in the browser build, ${nativeStatus} natively`);
      failures += 1;
      continue;
    }
    if (status !== 0) continue;
    const ours = tool.FS.readFile(`/work/portraits/00.${extension}`);
    const theirs = readFileSync(join(work, 'portraits', `00.${extension}`));
    if (Buffer.compare(Buffer.from(ours), theirs) !== 0) {
      console.log(`FAILED ${label}: the browser build's file differs from the native build's`);
      failures += 1;
    }
  }
}
rmSync(work, { recursive: true, force: true });
console.log(failures === 0 ? `${pictures.length} pictures, 4 ways each: the same bytes` : `${failures} failed`);
process.exit(failures === 0 ? 0 : 1);
