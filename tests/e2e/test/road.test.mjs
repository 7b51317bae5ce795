// The road of an installation in the real app, driven as a user drives it:
// the page, the native side, the vendor simulator and real folders on disk.
// The steps build on one another (one library, one app folder), so a step
// after a failed one is skipped rather than failing for the same reason.
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { DrivenApp, exists, filesUnder, startVendorSim, waitFor } from '../lib/harness.mjs';
import { policyViolations } from '../lib/policy.mjs';
import { by, StorePage } from '../lib/store_page.mjs';
import { saveTourScreenshot } from '../lib/tour.mjs';

const simBuilt = Boolean(process.env.ORVANE_VENDOR_SIM);

// The slow product takes about fourteen seconds at this pace: long enough to
// see its card downloading with progress along the way. Where another download
// must start and finish beside it, the simulator holds it back instead.
const SLOW_BYTES_PER_SECOND = 16 * 1024;

const REFUSED_TEXT = 'Download was refused. Please contact the support team.';
const FAILED_STATUS_TEXT = 'Something went wrong, please try again.';

const KIT_FILES = [
  'CoverImage.jpg',
  'Presets/Kit.txt',
  'Samples/Hat Closed.wav',
  'Samples/Hat Open.wav',
  'Samples/Kick Long.wav',
  'Samples/Kick.wav',
  'Samples/Snare.wav',
  'Samples/Tail.wav',
];

async function bytesUnder(folder) {
  let total = 0;
  for (const file of await filesUnder(folder)) total += (await fs.stat(path.join(folder, file))).size;
  return total;
}

const sizeText = (bytes) =>
  bytes >= 1073741824 ? `${(bytes / 1073741824).toFixed(2)} GB` : `${(bytes / 1048576).toFixed(2)} MB`;

describe('the road of an installation', { skip: !simBuilt && 'the vendor simulator is not built' }, () => {
  let sim;
  let app;
  let page;
  let folders;
  let failed = false;

  const readLibrary = async () => JSON.parse(await fs.readFile(app.sandbox.configPath, 'utf8')).product_library;

  const step = (name, body) =>
    it(name, async (t) => {
      if (failed) {
        t.skip('an earlier step failed');
        return;
      }
      try {
        await app.withArtifacts(name, body, async () => ({
          'vendor-sim.log': sim.output.text,
          'config.json': await fs.readFile(app.sandbox.configPath, 'utf8').catch(String),
          'page-record.json': JSON.stringify(await page.recorded().catch(String), null, 2),
        }));
      } catch (error) {
        failed = true;
        throw error;
      }
    });

  before(async () => {
    sim = await startVendorSim({ args: ['--slow-rate', String(SLOW_BYTES_PER_SECOND)] });
    app = await DrivenApp.start();
    page = new StorePage(app);
    const home = app.sandbox.home;
    folders = {
      first: path.join(home, 'Kits'),
      second: path.join(home, 'Sound Library'),
      moved: path.join(home, 'Moved Elsewhere', 'Harbor Drums'),
      failures: path.join(home, 'Failures'),
    };
    for (const folder of Object.values(folders)) await fs.mkdir(folder, { recursive: true });
    await app.withArtifacts('start', () => page.ready());
  });

  after(async () => {
    await app?.stop();
    await sim?.stop();
  });

  step('a looked-up code opens the install dialog, which wants a folder before it downloads', async () => {
    await page.lookUp('SLOW-TIDES', 'Slow Tides');
    await page.click(by.button('Download'));
    await page.waitForToast('Select a path before installing');
    assert.ok(await page.isShown(by.dialog('Slow Tides')), 'the dialog stays open');
    await page.selectPath('Slow Tides', folders.first);
  });

  step('Download shows a card from "Initializing..." through the download and unpacking to a success toast', async () => {
    await page.click(by.button('Download'));
    await page.waitForGone(by.dialog('Slow Tides'));
    assert.equal(await page.value(by.input('Product code')), '', 'the field is emptied');
    const done = await page.waitForCompletion('Slow Tides');
    const toast = await page.waitForToast('Downloaded Slow Tides');
    assert.equal(toast.severity, 'success');
    await page.waitForGone(by.downloadCard('Slow Tides'));

    const record = await page.recorded();
    // What the card showed, in order, without repeats.
    const shown = record.cardStates
      .filter((state) => state.name === 'Slow Tides')
      .map((state) => state.status)
      .filter((status, i, all) => status !== all[i - 1]);
    // "Unzipping..." is on screen for a moment only; the events below show it.
    const stages = ['Initializing...', 'Downloading...', 'Unzipping...'];
    assert.deepEqual(shown.slice(0, 2), stages.slice(0, 2), shown.join(' > '));
    assert.deepEqual(shown, stages.slice(0, shown.length), `the card's stages in order: ${shown.join(' > ')}`);
    assert.equal(record.cardStates.find((state) => state.name === 'Slow Tides').percent, '0%');

    // The job's events: the download climbs to 85, the unpacking from 85 to 100.
    const events = record.events.filter((event) => event.id === done.downloadId);
    const phases = events.map((event) => event.statusMessage).filter((status, i, all) => status !== all[i - 1]);
    assert.deepEqual(phases, ['Downloading...', 'Unzipping...']);
    const progress = events.map((event) => event.progress);
    assert.deepEqual(progress, [...progress].sort((a, b) => a - b), 'progress only climbs');
    const downloading = events.filter((event) => event.statusMessage === 'Downloading...');
    assert.ok(downloading.length > 2, 'the slow download reports progress along the way');
    assert.ok(downloading.every((event) => event.progress <= 85 && event.status === 200));
    const unzipping = events.filter((event) => event.statusMessage === 'Unzipping...');
    assert.equal(unzipping.length, KIT_FILES.length + 3, 'one event per entry: files and the three folders');
    assert.ok(unzipping.every((event) => event.progress >= 85 && event.progress <= 100));
    assert.deepEqual(
      { status: done.status, message: done.message },
      { status: 200, message: 'Downloaded Slow Tides' },
    );
    const doneAt = record.events.findIndex(
      (event) => event.event === 'done_adding_product' && event.downloadId === done.downloadId,
    );
    assert.equal(doneAt, record.events.findLastIndex((event) => event.id === done.downloadId) + 1,
      'completion comes right after the last progress event');

    // On disk: the product folder with the archive's files, the cached cover
    // beside the executable, and the record in config.json.
    const productFolder = path.join(folders.first, 'Slow_Tides');
    assert.deepEqual(await filesUnder(productFolder), KIT_FILES);
    const saved = (await readLibrary())['slow-tides'];
    const cachedCover = path.join(app.sandbox.appDir, 'tmp', 'Slow_Tides.jpg');
    assert.deepEqual(saved, {
      install_path: productFolder,
      product_name: 'Slow Tides',
      product_key: 'slow-tides',
      image_path: cachedCover,
      tag: 'sdk',
      size: sizeText(await bytesUnder(productFolder)),
      specs: '24-bit / 44.1 kHz, 6 samples',
      description: 'Delivered slowly, to watch the progress bar.',
      release_date: '2026-02-01',
    });
    assert.deepEqual(await fs.readFile(cachedCover), await fs.readFile(path.join(productFolder, 'CoverImage.jpg')));
  });

  step('the new product is listed with its cover and its detail view offers "Open"', async () => {
    await page.waitForShown(by.productCard('Slow Tides'));
    await waitForCover(`${by.productCard('Slow Tides')}${by.alt('')}`);
    await page.click(by.productCard('Slow Tides'));
    await page.waitForShown(`//h2[normalize-space(.)='Slow Tides']`);
    assert.ok(await page.isShown(by.text('Delivered slowly, to watch the progress bar.')));
    // "Open" comes with the first folder test after the library was loaded.
    await page.click(by.button('Open'));
    await waitForOpened(path.join(folders.first, 'Slow_Tides'));
    assert.deepEqual((await page.recorded()).console, [], 'the page reported no failure on its console');
  });

  // The simulator holds the slow download back until the other one is done,
  // so the order of their ends does not depend on the machine's speed.
  step('two downloads at once each get a card in start order, and each finishes on its own', async () => {
    const since = await page.mark();
    await sim.holdSlow();
    await page.install('SLOW-TIDES', 'Slow Tides', folders.second, { anotherCopy: true });
    await waitFor(async () => lastStatus('Slow Tides', 'Downloading...'), { what: 'the slow download' });
    await page.install('HARBOR-DRUMS', 'Harbor Drums', folders.second);
    const harbor = await page.waitForCompletion('Harbor Drums', { since });
    await page.waitForToast('Downloaded Harbor Drums', { since });
    await page.waitForShown(by.productCard('Harbor Drums'));
    await page.waitForGone(by.downloadCard('Harbor Drums'));
    await waitForCover(`${by.productCard('Harbor Drums')}${by.alt('')}`);

    // The list the README shows: installed products and a download running.
    assert.ok(await page.isShown(by.downloadCard('Slow Tides')), 'the held download is still running');
    await saveTourScreenshot('screenshot-library.png', await page.screenshot());

    await sim.releaseSlow();
    const slow = await page.waitForCompletion('Slow Tides', { since });
    await page.waitForToast('Downloaded Slow Tides', { since });
    await page.waitForGone(by.downloadCard('Slow Tides'));
    assert.notEqual(slow.downloadId, harbor.downloadId);

    // The lists of download cards the page showed, in order.
    const lists = (await page.recorded()).cardLists.map((names) => names.join(' | '));
    const both = lists.indexOf('Slow Tides | Harbor Drums');
    assert.ok(both >= 0, `both cards in start order: ${lists.join(' ; ')}`);
    assert.equal(lists[both + 1], 'Slow Tides', `the other card went first: ${lists.join(' ; ')}`);

    const library = await readLibrary();
    assert.deepEqual(Object.keys(library).sort(), ['harbor-drums', 'slow-tides']);
    assert.equal(library['slow-tides'].install_path, path.join(folders.second, 'Slow_Tides'));
    assert.equal(library['harbor-drums'].install_path, path.join(folders.second, 'Harbor_Drums'));
    assert.deepEqual(await filesUnder(path.join(folders.second, 'Harbor_Drums')), KIT_FILES);
    assert.deepEqual(await filesUnder(path.join(folders.second, 'Slow_Tides')), KIT_FILES);
  });

  step('picking another product shows its details', async () => {
    await page.click(by.productCard('Harbor Drums'));
    await page.waitForShown(`//h2[normalize-space(.)='Harbor Drums']`);
    assert.ok(await page.isShown(by.text('Punchy kicks, snares and hats recorded by the docks.')));
    assert.equal(await page.isShown(`//h2[normalize-space(.)='Slow Tides']`), false);
    await page.waitForShown(by.button('Open'));
    await waitForCover(`//h2/ancestor::*[.//img][1]${by.alt('Harbor Drums')}`);
    // A picture without the earlier toasts over it.
    await page.waitForGone(`//*[contains(@class, 'orvane-toast ')]`);
    await saveTourScreenshot('screenshot-detail.png', await page.screenshot());
  });

  step("the vendor's documents and shop open in the default browser at the build's web site", async () => {
    await page.click(by.button('BULA'));
    await page.click(by.button('EULA'));
    await page.click(`//a[@target='_blank'][.//img]`);
    // The development build's web site is the simulator's root.
    for (const document of ['terms-conditions', 'eula', 'shop']) await waitForOpened(`${sim.url}/${document}`);
    assert.equal(await app.client.getUrl(), 'orvane://localhost/index.html', 'the window stays on the page');
  });

  // The page's poll period itself is checked with a fake clock in the page's
  // own suite; here the real poll notices the move, however slow the machine.
  step('a folder moved away turns "Open" into "Search"; reconnecting brings "Open" back', async () => {
    const installed = path.join(folders.second, 'Harbor_Drums');
    await page.waitForShown(by.button('Open'));
    await fs.rename(installed, folders.moved);
    await page.waitForShown(by.button('Search'), { what: '"Search" once the poll sees the folder gone' });

    await page.click(by.button('Search'));
    const dialog = by.dialog('Reconnect Asset Folder');
    await page.waitForShown(dialog);
    assert.equal(await page.isShown(`${dialog}${by.button('Set Path')}`), false, 'no "Set Path" before a folder is chosen');
    await page.selectPath('Reconnect Asset Folder', folders.moved);
    await page.click(`${dialog}${by.button('Set Path')}`);
    await page.waitForGone(dialog);
    await page.click(by.button('Open'));
    await waitForOpened(folders.moved);
    assert.equal((await readLibrary())['harbor-drums'].install_path, folders.moved);
  });

  const failures = [
    { code: 'REFUSED', name: 'Refused Kit', toast: REFUSED_TEXT, what: 'a refused code (401)' },
    { code: 'BROKEN', name: 'Broken Kit', toast: FAILED_STATUS_TEXT, what: 'a delivery service failure (500)' },
    {
      code: 'MISSING-ARCHIVE',
      name: 'Missing Kit',
      toast: 'Missing Kit could not be installed: the store could not deliver the download right now. Try again later.',
      details: 'The archive address answered 404 Not Found',
      what: 'a broken archive (a web page in its place)',
    },
    {
      code: 'INVALID-RECORD',
      name: 'Invalid Kit',
      toast: 'Invalid Kit could not be installed: the store sent an answer this version cannot read. Try again later.',
      details: 'invalid value for `download_count`: -1 is not an unsigned 32-bit integer',
      what: 'an invalid download record',
    },
  ];
  for (const failure of failures) {
    step(`${failure.what} removes the card and shows an error toast; the library stays as it was`, async () => {
      const configBefore = await fs.readFile(app.sandbox.configPath, 'utf8');
      const toastsBefore = (await page.recorded()).toasts.length;
      await page.install(failure.code, failure.name, folders.failures);
      await page.waitForGone(by.downloadCard(failure.name));
      const toast = await waitFor(
        async () => (await page.recorded()).toasts.slice(toastsBefore).find((shown) => shown.severity === 'error'),
        { what: 'an error toast' },
      );
      assert.equal(toast.text, failure.toast);
      assert.equal(toast.details, failure.details);
      const shown = (await page.recorded()).toasts.slice(toastsBefore);
      assert.deepEqual(
        shown.map((entry) => entry.severity),
        ['error'],
        `exactly one message: ${JSON.stringify(shown)}`,
      );
      assert.equal(await fs.readFile(app.sandbox.configPath, 'utf8'), configBefore);
      assert.equal(await page.isShown(by.productCard(failure.name)), false);
    });
  }

  step('a download that announces no length shows whole percentages throughout and installs', async () => {
    const since = await page.mark();
    await page.install('OPEN-STREAM', 'Open Stream', folders.second);
    const done = await page.waitForCompletion('Open Stream', { since });
    assert.equal(done.status, 200);
    await page.waitForGone(by.downloadCard('Open Stream'));
    const record = await page.recorded();
    const percents = record.cardStates.filter((state) => state.name === 'Open Stream').map((state) => state.percent);
    assert.ok(percents.length > 0 && percents.every((text) => /^\d+%$/.test(text)), percents.join(' '));
    const progress = record.events
      .filter((event) => event.id === done.downloadId && event.statusMessage === 'Downloading...')
      .map((event) => event.progress);
    assert.ok(progress.every(Number.isFinite), `finite progress: ${progress.join(' ')}`);
    assert.deepEqual(await filesUnder(path.join(folders.second, 'Open_Stream')), [
      'Audio Demos/Dry Pluck.wav',
      'Audio Demos/Pluck Through Echo.wav',
      'CoverImage.jpg',
      'Presets/Init.txt',
      'Presets/Wide.txt',
    ]);
    await page.waitForShown(by.productCard('Open Stream'));
  });

  step('a restarted app shows the same library, covers and folders', async () => {
    assert.deepEqual(policyViolations(app), [], 'no refusal by the content policy before the restart');
    const configBefore = await fs.readFile(app.sandbox.configPath, 'utf8');
    const sandbox = app.sandbox;
    await app.stop({ keepSandbox: true });
    app = await DrivenApp.start({ sandbox });
    page = new StorePage(app);
    await page.ready();
    for (const name of ['Slow Tides', 'Harbor Drums', 'Open Stream']) {
      await page.waitForShown(by.productCard(name));
      await waitForCover(`${by.productCard(name)}${by.alt('')}`);
    }
    assert.equal(await fs.readFile(app.sandbox.configPath, 'utf8'), configBefore, 'a start leaves config.json alone');
    await page.click(by.productCard('Harbor Drums'));
    await page.click(by.button('Open'));
    await waitForOpened(folders.moved);
  });

  step('removing with the folder box cleared forgets the product, keeps its folder and reloads the page', async () => {
    const dialog = by.dialog('Remove Installation');
    await page.click(by.productCard('Harbor Drums'));
    await page.click(by.button('Remove installation'));
    await page.waitForShown(dialog);
    assert.equal(await page.checkboxChecked(dialog), true, 'the box starts checked');
    await page.click(`${dialog}${by.text('Delete the referenced Folder')}`);
    await waitFor(async () => (await page.checkboxChecked(dialog)) === false, { what: 'the box to be cleared' });
    await page.markDocument();
    await page.click(`${dialog}${by.button('Delete')}`);
    await page.waitForReload();
    await page.waitForShown(by.productCard('Slow Tides'));
    assert.equal(await page.isShown(by.productCard('Harbor Drums')), false);
    assert.deepEqual(Object.keys(await readLibrary()).sort(), ['open-stream', 'slow-tides']);
    assert.deepEqual(await filesUnder(folders.moved), KIT_FILES, 'the folder is still on disk');
  });

  step('removing with the folder box checked deletes the recorded folder and nothing else', async () => {
    const dialog = by.dialog('Remove Installation');
    const recorded = path.join(folders.second, 'Slow_Tides');
    await page.click(by.productCard('Slow Tides'));
    await page.click(by.button('Remove installation'));
    await page.waitForShown(dialog);
    assert.equal(await page.checkboxChecked(dialog), true);
    await page.markDocument();
    await page.click(`${dialog}${by.button('Delete')}`);
    await page.waitForReload();
    await page.waitForShown(by.productCard('Open Stream'));
    assert.equal(await page.isShown(by.productCard('Slow Tides')), false);
    assert.deepEqual(Object.keys(await readLibrary()), ['open-stream']);
    assert.equal(await exists(recorded), false, 'the recorded folder is gone');
    assert.deepEqual(await filesUnder(path.join(folders.first, 'Slow_Tides')), KIT_FILES, 'an older copy stays');
    assert.ok(await exists(path.join(folders.second, 'Open_Stream', 'CoverImage.jpg')), 'its neighbour stays');
  });

  step('after the restart the page ran without a refusal by its content policy', async () => {
    assert.deepEqual(policyViolations(app), []);
  });

  async function waitForCover(xpath) {
    await waitFor(
      async () => {
        const image = await page.find(xpath);
        if (!image) return false;
        const [complete, width, src] = await Promise.all([
          app.client.getElementProperty(image, 'complete'),
          app.client.getElementProperty(image, 'naturalWidth'),
          app.client.getElementProperty(image, 'src'),
        ]);
        return complete && width > 0 && src.startsWith('data:image/png;base64,');
      },
      { what: `a decoded cover at ${xpath}` },
    );
  }

  async function waitForOpened(folder) {
    await waitFor(async () => (await app.sandbox.opened()).includes(folder), {
      what: `${folder} to be opened`,
    });
  }

  async function lastStatus(name, status) {
    const states = (await page.recorded()).cardStates.filter((state) => state.name === name);
    return states.at(-1)?.status === status;
  }
});
