// Downloads that a user stops, that survive a dropped connection and a
// product service that never answers, in the real app against the vendor
// simulator.
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { DrivenApp, exists, filesUnder, PATIENCE_MS, startVendorSim, waitFor } from '../lib/harness.mjs';
import { assertInstalledAsServed, servedFiles } from '../lib/served_archive.mjs';
import { by, StorePage } from '../lib/store_page.mjs';
import { saveTourScreenshot } from '../lib/tour.mjs';

const simBuilt = Boolean(process.env.ORVANE_VENDOR_SIM);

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
      await assertInstalledAsServed(folder, await servedFiles(sim.url, 'Flaky_Link.zip'));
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
