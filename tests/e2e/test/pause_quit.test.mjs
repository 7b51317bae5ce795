// Downloads that a user pauses and resumes from the card, and that outlive
// quitting the app, in the real app against the vendor simulator.
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { DrivenApp, startVendorSim, waitFor } from '../lib/harness.mjs';
import { assertInstalledAsServed, servedFiles } from '../lib/served_archive.mjs';
import { by, StorePage } from '../lib/store_page.mjs';
import { saveTourScreenshot } from '../lib/tour.mjs';
import { requestWindowClose } from '../lib/x11.mjs';

const simBuilt = Boolean(process.env.ORVANE_VENDOR_SIM);

// Bytes of the total, speed and time left, as the card writes them.
const transferLine = /^\d+ [KM]B of \d+(\.\d\d)? [KMG]B · \d+ [KM]B\/s · (\d+ s|\d+ min|\d+ h \d+ min) left$/;
const quitQuestion = '1 download is running. Quit and resume it next time?';

describe('paused, resumed and quit downloads', { skip: !simBuilt && 'the vendor simulator is not built' }, () => {
  let sim;
  let app;
  let page;

  const withArtifacts = (label, body) =>
    app.withArtifacts(label, body, async () => ({
      'vendor-sim.log': sim.output.text,
      'page-record.json': JSON.stringify(await page.recorded().catch(String), null, 2),
    }));

  async function partialFiles(folder) {
    return (await fs.readdir(folder)).filter((name) => name.startsWith('.') && name.endsWith('.part'));
  }

  async function startApp(sandbox) {
    app = await DrivenApp.start({ sandbox });
    page = new StorePage(app);
    await app.withArtifacts('start', () => page.ready());
  }

  before(async () => {
    // Slow enough that a pause or a quit always lands while the archive comes in.
    sim = await startVendorSim({ args: ['--slow-rate', '8192'] });
    await startApp();
  });
  after(async () => {
    await sim?.releaseSlow().catch(() => {});
    await app?.stop();
    await sim?.stop();
  });

  // Once the archive comes in, the simulator holds the slow download's last
  // tenth back, so it is still running whenever a click comes, however slow
  // the machine. The hold starts only then: it would hold back the look at the
  // archive's tail that comes first, too, as it holds every resumed fetch.
  it('a download paused from its card keeps its bytes and, resumed, installs the very files the vendor serves', () =>
    withArtifacts('pause and resume', async () => {
      const folder = path.join(app.sandbox.home, 'Paused');
      await fs.mkdir(folder, { recursive: true });
      const card = by.downloadCard('Slow Tides');
      const since = await page.mark();
      await page.install('SLOW-TIDES', 'Slow Tides', folder);

      const running = await page.waitForCard(
        'Slow Tides',
        (state) => state.status === 'Downloading...' && transferLine.test(state.transfer ?? ''),
        'the card to tell bytes, speed and time left',
      );
      await saveTourScreenshot('screenshot-transfer.png', await app.screenshot());
      assert.match(running.transfer, transferLine);
      // The bar and its row are drawn by the card's style sheet, not by the
      // toolkit: the bar in the page's primary colour, jumping to each value
      // (a glide would redraw the window between steps), in one row with its
      // percentage and controls.
      const look = await app.evaluate(
        `const track = document.querySelector('[role=group][aria-label="Slow Tides"] [role=progressbar]');
         const fill = getComputedStyle(track.firstElementChild);
         return { track: getComputedStyle(track).height, fill: fill.backgroundColor, glide: fill.transitionDuration,
                  row: getComputedStyle(track.closest('.orvane-download__bar-row')).display };`,
      );
      assert.deepEqual(look, { track: '4px', fill: 'rgb(25, 118, 210)', glide: '0s', row: 'flex' });
      await sim.holdSlow();

      await page.click(`${card}${by.button('Pause download')}`);
      await page.waitForCard('Slow Tides', (state) => state.status === 'Paused', 'the card to say "Paused"');
      await page.waitForClickable(`${card}${by.button('Resume download')}`, { what: 'the resume control' });
      assert.equal((await partialFiles(folder)).length, 1, 'the partial file stays while paused');
      const paused = await page.cardState('Slow Tides');
      assert.equal(paused.transfer, null, 'a paused card tells no transfer');

      await sim.releaseSlow();
      await page.click(`${card}${by.button('Resume download')}`);
      const done = await page.waitForCompletion('Slow Tides', { since });
      assert.equal(done.status, 200);
      await page.waitForGone(card);

      const record = await page.recorded();
      assert.deepEqual(
        record.toasts.slice(since.toasts),
        [{ text: 'Downloaded Slow Tides', severity: 'success' }],
        'the pause told nothing but the success at the end',
      );
      assert.deepEqual(await partialFiles(folder), [], 'no partial file once installed');
      await assertInstalledAsServed(folder, await servedFiles(sim.url, 'Slow_Tides.zip'));
    }));

  it('closing the window during a download asks first; "Quit" ends the app and the next start resumes it', () =>
    withArtifacts('quit and resume', async () => {
      const folder = path.join(app.sandbox.home, 'Quit');
      await fs.mkdir(folder, { recursive: true });
      const card = by.downloadCard('Slow Tides');
      // The first test installed Slow Tides: this is another copy.
      await page.install('SLOW-TIDES', 'Slow Tides', folder, { anotherCopy: true });
      await page.waitForCard('Slow Tides', (state) => state.status === 'Downloading...' && state.percent !== '0%', 'the download');
      await sim.holdSlow();

      await requestWindowClose(app);
      await page.waitForClickable(`${by.dialog(quitQuestion)}${by.button('Keep downloading')}`, { what: 'the quit question' });
      await saveTourScreenshot('screenshot-quit.png', await app.screenshot());
      await page.click(`${by.dialog(quitQuestion)}${by.button('Keep downloading')}`);
      await page.waitForGone(by.dialog(quitQuestion), { what: 'the quit question' });
      assert.equal((await page.cardState('Slow Tides')).status, 'Downloading...', 'the download goes on');
      assert.equal((await app.sandbox.processes()).length, 1, 'the app runs on');

      await requestWindowClose(app);
      // The click ends the app, which may take the driver's answer with it;
      // a click that did not land leaves the app running and the wait fails.
      await page.click(`${by.dialog(quitQuestion)}${by.button('Quit')}`).catch(() => {});
      await waitFor(async () => (await app.sandbox.processes()).length === 0, { what: 'the app to end' });
      assert.equal((await partialFiles(folder)).length, 1, 'the partial file stays for the next start');

      await app.stop({ keepSandbox: true });
      await startApp(app.sandbox);
      await page.waitForShown(card, { what: 'the paused card of the last run' });
      const restored = await page.waitForCard('Slow Tides', (state) => state.status === 'Paused', 'a paused card');
      assert.notEqual(restored.percent, '0%', 'the bar stands where the bytes on disk put it');

      const since = await page.mark();
      await sim.releaseSlow();
      await page.click(`${card}${by.button('Resume download')}`);
      const done = await page.waitForCompletion('Slow Tides', { since });
      assert.equal(done.status, 200);
      await page.waitForGone(card);
      assert.deepEqual(await partialFiles(folder), [], 'no partial file once installed');
      await assertInstalledAsServed(folder, await servedFiles(sim.url, 'Slow_Tides.zip'));
    }));

  it('closing the window with no download running closes it at once', () =>
    withArtifacts('close', async () => {
      await requestWindowClose(app);
      await waitFor(async () => (await app.sandbox.processes()).length === 0, { what: 'the app to end' });
    }));
});
