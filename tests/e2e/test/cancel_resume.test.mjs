// Downloads that a user stops, that survive a dropped connection and a
// product service that never answers, in the real app against the vendor
// simulator.
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import zlib from 'node:zlib';
import { DrivenApp, exists, filesUnder, PATIENCE_MS, startVendorSim, waitFor } from '../lib/harness.mjs';
import { by, StorePage } from '../lib/store_page.mjs';
import { saveTourScreenshot } from '../lib/tour.mjs';

const simBuilt = Boolean(process.env.ORVANE_VENDOR_SIM);

// The files of a small Zip archive (no Zip64, stored or Deflate entries),
// read with nothing of the app's own reader: name -> content.
function unzip(archive) {
  let end = archive.length - 22;
  while (end >= 0 && archive.readUInt32LE(end) !== 0x06054b50) end--;
  assert.ok(end >= 0, 'the served archive has an end of central directory');
  const count = archive.readUInt16LE(end + 10);
  let at = archive.readUInt32LE(end + 16);
  const files = new Map();
  for (let i = 0; i < count; i++) {
    assert.equal(archive.readUInt32LE(at), 0x02014b50, 'a central directory entry');
    const method = archive.readUInt16LE(at + 10);
    const packedSize = archive.readUInt32LE(at + 20);
    const nameLength = archive.readUInt16LE(at + 28);
    const extraLength = archive.readUInt16LE(at + 30);
    const commentLength = archive.readUInt16LE(at + 32);
    const local = archive.readUInt32LE(at + 42);
    const name = archive.toString('utf8', at + 46, at + 46 + nameLength);
    at += 46 + nameLength + extraLength + commentLength;
    if (name.endsWith('/')) continue;
    const data = local + 30 + archive.readUInt16LE(local + 26) + archive.readUInt16LE(local + 28);
    const packed = archive.subarray(data, data + packedSize);
    assert.ok(method === 0 || method === 8, `${name}: stored or Deflate`);
    files.set(name, method === 8 ? zlib.inflateRawSync(packed) : Buffer.from(packed));
  }
  return files;
}

describe('cancelled, resumed and unanswered downloads', { skip: !simBuilt && 'the vendor simulator is not built' }, () => {
  let sim;
  let app;
  let page;

  const readConfig = () => fs.readFile(app.sandbox.configPath, 'utf8');
  const readLibrary = async () => JSON.parse((await app.invoke('get_library')).value);

  const withArtifacts = (label, body) =>
    app.withArtifacts(label, body, async () => ({
      'vendor-sim.log': sim.output.text,
      'config.json': await readConfig().catch(String),
      'page-record.json': JSON.stringify(await page.recorded().catch(String), null, 2),
    }));

  before(async () => {
    sim = await startVendorSim();
    app = await DrivenApp.start();
    page = new StorePage(app);
    await app.withArtifacts('start', () => page.ready());
  });
  after(async () => {
    await app?.stop();
    await sim?.stop();
  });

  // The simulator holds the slow download back, so it is still running
  // whenever the click comes, however slow the machine.
  it('a running download cancelled from its card goes with one warning and leaves nothing behind', () =>
    withArtifacts('cancel', async () => {
      const folder = path.join(app.sandbox.home, 'Kits');
      await fs.mkdir(folder, { recursive: true });
      await fs.writeFile(path.join(folder, 'notes.txt'), 'mine, from before\n');
      const configBefore = await readConfig().catch(() => null);
      const since = await page.mark();

      await sim.holdSlow();
      try {
        await page.install('SLOW-TIDES', 'Slow Tides', folder);
        const card = by.downloadCard('Slow Tides');
        await waitFor(
          async () =>
            (await page.recorded()).cardStates.some(
              (state) => state.name === 'Slow Tides' && state.status === 'Downloading...' && state.percent !== '0%',
            ),
          { what: 'the slow download to be under way' },
        );
        await saveTourScreenshot('screenshot-cancel.png', await page.screenshot());
        await page.click(`${card}${by.button('Cancel download')}`);
        await page.waitForGone(card, { what: 'the cancelled card' });
        const toast = await page.waitForToast('Cancelled Slow Tides', { since });
        assert.equal(toast.severity, 'warn');
      } finally {
        await sim.releaseSlow();
      }

      // Events come before the reply, and the reply brings the warning: by
      // now anything the job sent is recorded.
      const record = await page.recorded();
      assert.deepEqual(
        record.toasts.slice(since.toasts),
        [{ text: 'Cancelled Slow Tides', severity: 'warn' }],
        'exactly one message',
      );
      const ended = record.events.slice(since.events).filter((event) => event.event === 'done_adding_product');
      assert.deepEqual(ended, [], 'no completion event');
      assert.equal((await readLibrary())['slow-tides'], undefined, 'nothing in the library');
      assert.equal(await readConfig().catch(() => null), configBefore, 'config.json as it was');
      assert.equal(await page.isShown(by.productCard('Slow Tides')), false);
      assert.deepEqual(await filesUnder(folder), ['notes.txt'], 'no product folder in the install folder');
      assert.equal(await fs.readFile(path.join(folder, 'notes.txt'), 'utf8'), 'mine, from before\n');
      assert.equal(await exists(path.join(app.sandbox.appDir, 'tmp', 'Slow_Tides.jpg')), false, 'no cached cover');
    }));

  it('a download whose connection drops twice resumes and installs the very files the vendor serves', () =>
    withArtifacts('flaky link', async () => {
      const folder = path.join(app.sandbox.home, 'Flaky');
      await fs.mkdir(folder, { recursive: true });
      const since = await page.mark();
      await page.install('FLAKY-LINK', 'Flaky Link', folder);
      const done = await page.waitForCompletion('Flaky Link', { since });
      assert.equal(done.status, 200);
      const toast = await page.waitForToast('Downloaded Flaky Link', { since });
      assert.equal(toast.severity, 'success');
      await page.waitForGone(by.downloadCard('Flaky Link'));

      const record = await page.recorded();
      const progress = record.events
        .slice(since.events)
        .filter((event) => event.id === done.downloadId && event.statusMessage === 'Downloading...')
        .map((event) => event.progress);
      assert.ok(progress.length > 0, 'the download reported progress');
      assert.deepEqual(progress, [...progress].sort((a, b) => a - b), `progress never goes back: ${progress.join(' ')}`);
      assert.deepEqual(
        record.toasts.slice(since.toasts).map((shown) => shown.severity),
        ['success'],
        'the drops show no message',
      );

      // The same archive without drops, from the simulator's plain route.
      const response = await fetch(`${sim.url}/archives/Flaky_Link.zip`);
      assert.equal(response.status, 200);
      const served = unzip(Buffer.from(await response.arrayBuffer()));
      assert.ok(served.size > 0);
      assert.deepEqual(await filesUnder(folder), [...served.keys()].sort());
      for (const [name, content] of served) {
        const installed = await fs.readFile(path.join(folder, name));
        assert.ok(installed.equals(content), `${name} holds the served bytes`);
      }
      assert.equal((await readLibrary())['flaky-link']?.install_path, path.join(folder, 'Flaky_Link'));
      await page.waitForShown(by.productCard('Flaky Link'));
    }));

  // The simulator keeps this look-up silent for longer than the page waits.
  // Only a look-up the page gave up on logs why it failed; the service's late
  // answer would fail it silently.
  it('a look-up without an answer ends with the failed look-up warning and frees the page', () =>
    withArtifacts('no answer', async () => {
      const since = await page.mark();
      const consoleBefore = (await page.recorded()).console.length;
      await page.type(by.input('Product code'), 'NO-ANSWER');
      await page.click(by.button('Add product'));
      const toast = await page.waitForToast('Failed to validate product key', { since, timeoutMs: 3 * PATIENCE_MS });
      assert.equal(toast.severity, 'warn');
      const logged = (await page.recorded()).console.slice(consoleBefore).map((entry) => entry.text);
      assert.ok(
        logged.some((text) => text.startsWith('Product lookup failed:')),
        `the page gave up on the look-up: ${JSON.stringify(logged)}`,
      );
      assert.equal(await page.isShown(by.dialog('No Answer')), false, 'no install dialog');
      await page.waitForClickable(by.input('Product code'), { what: 'the page without its busy backdrop' });
    }));
});
