// The window's thread never waits for the file system. A folder stands in for
// a network mount that has stopped answering: the app is started with a
// library whose product lives there and whose cover (of the largest size the
// app reads) lies there too, with a preloaded stand-in holding every stat()
// and open() below that folder until the test releases it.
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { DrivenApp, waitFor } from '../lib/harness.mjs';

// The cap on covers (src/lib/cover_limit.hpp).
const MAX_COVER_SIZE = 16 * 1024 * 1024;
const DATA_PREFIX = 'data:image/png;base64,';

function record(key, installPath, imagePath) {
  return {
    install_path: installPath,
    product_name: `Product ${key}`,
    product_key: key,
    image_path: imagePath,
    tag: 'sdk',
    size: '1.00 MB',
    specs: 's',
    description: 'd',
    release_date: '2026-01-01',
  };
}

describe('the window while the file system hangs', () => {
  const stallLibrary = process.env.ORVANE_STALLED_FOLDER_LIBRARY;
  let app;
  let root;
  let deadMount;
  before(async () => {
    assert.ok(stallLibrary, 'ORVANE_STALLED_FOLDER_LIBRARY names liborvane_stalled_folder.so');
    root = await fs.mkdtemp(path.join(os.tmpdir(), 'orvane-stall-'));
    deadMount = path.join(root, 'dead-mount');
    await fs.mkdir(path.join(deadMount, 'Kit'), { recursive: true });
    await fs.mkdir(path.join(root, 'Live'));
    // A cover of exactly the cap: read in full once the mount answers.
    const cover = Buffer.alloc(MAX_COVER_SIZE);
    for (let i = 0; i < cover.length; i += 4096) cover[i] = i & 0xff;
    await fs.writeFile(path.join(deadMount, 'cover.jpg'), cover);
    const config = JSON.stringify({
      product_library: {
        dead: record('dead', path.join(deadMount, 'Kit'), path.join(deadMount, 'cover.jpg')),
        live: record('live', path.join(root, 'Live'), ''),
      },
    });
    app = await DrivenApp.start({
      config,
      env: { LD_PRELOAD: stallLibrary, ORVANE_TEST_STALLED_FOLDER: deadMount },
    });
  });
  after(async () => {
    // Released in any case, so no thread of the app is still held at exit.
    if (root) await fs.writeFile(`${deadMount}.released`, '').catch(() => {});
    await app?.stop();
    if (root) await fs.rm(root, { recursive: true, force: true });
  });

  const test = (name, body) => it(name, () => app.withArtifacts(name, body));

  test('answers every other call while a folder check and a cover read are held up', async () => {
    // The page itself already asks about the dead folder and its cover; this
    // call is kept in the page to be looked at later.
    await app.evaluate(
      `window.heldCheck = { settled: false };
       window.orvane.invoke('validate_path', { path: arguments[0] })
         .then((value) => { window.heldCheck = { settled: true, value }; });`,
      path.join(deadMount, 'Kit'),
    );
    assert.deepEqual(await app.invoke('validate_path', { path: path.join(root, 'Live') }), { ok: true, value: true });
    const library = await app.invoke('get_library');
    assert.deepEqual(Object.keys(JSON.parse(library.value)).sort(), ['dead', 'live']);
    assert.deepEqual(await app.invoke('read_image_file', { path: path.join(root, 'none.jpg') }), {
      ok: false,
      message: 'No such file or directory (os error 2)',
    });
    // The page has drawn both cards; the held cover has not arrived.
    await waitFor(
      async () =>
        app.evaluate(`return ['Product dead', 'Product live'].every((name) => document.body.innerText.includes(name));`),
      { what: 'both product cards' },
    );
    const held = await app.evaluate(`return {
      check: window.heldCheck,
      covers: [...document.querySelectorAll('img[src^="data:"]')].length,
    };`);
    assert.deepEqual(held, { check: { settled: false }, covers: 0 });
  });

  test('shows the cover of the largest size read and the folder check once the mount answers', async () => {
    await fs.writeFile(`${deadMount}.released`, '');
    await waitFor(async () => (await app.evaluate('return window.heldCheck.settled;')) === true, {
      what: 'the held folder check to be answered',
    });
    assert.equal(await app.evaluate('return window.heldCheck.value;'), true);
    const expectedLength = DATA_PREFIX.length + Math.ceil(MAX_COVER_SIZE / 3) * 4;
    await waitFor(
      async () =>
        (await app.evaluate(
          `return document.querySelector('img[src^="data:"]')?.getAttribute('src')?.length ?? 0;`,
        )) === expectedLength,
      { what: 'the whole cover in its card' },
    );
    assert.deepEqual(await app.invoke('validate_path', { path: path.join(root, 'Live') }), { ok: true, value: true });
  });
});
