// The real page checked by axe-core in the states a user meets, failing on
// any serious or critical finding, and the states this suite's pictures
// (error toast with details, the empty library's hint, a missing folder) are
// taken in.
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { axeFindings } from '../lib/axe.mjs';
import { DrivenApp, startVendorSim, waitFor } from '../lib/harness.mjs';
import { by, StorePage } from '../lib/store_page.mjs';

const simBuilt = Boolean(process.env.ORVANE_VENDOR_SIM);
const ESCAPE = '\uE00C';

describe('accessibility of the real page', { skip: !simBuilt && 'the vendor simulator is not built' }, () => {
  let sim;
  let app;
  let page;
  let folder;
  const moderate = {};

  // Runs axe in the page's current state; serious and critical findings fail.
  async function checkState(state) {
    const { failing, other } = await axeFindings(app);
    if (other.length) moderate[state] = other;
    assert.deepEqual(failing, [], `serious or critical axe findings in "${state}": ${JSON.stringify(failing, null, 2)}`);
  }

  // Keeps a picture of the page for the record; a failing screenshot fails nothing.
  async function picture(name) {
    const run = process.env.ORVANE_E2E_ARTIFACTS;
    if (!run) return;
    const folderOfPictures = path.join(run, 'pictures');
    await fs.mkdir(folderOfPictures, { recursive: true });
    await fs.writeFile(path.join(folderOfPictures, name), await page.screenshot()).catch(() => {});
  }

  async function pressKey(key) {
    await app.client.performActions([
      { type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: key }, { type: 'keyUp', value: key }] },
    ]);
    await app.client.releaseActions();
  }

  const step = (name, body) =>
    it(name, () =>
      app.withArtifacts(name, body, async () => ({
        'vendor-sim.log': sim.output.text,
        'axe-moderate.json': JSON.stringify(moderate, null, 2),
      })),
    );

  before(async () => {
    sim = await startVendorSim();
    app = await DrivenApp.start();
    page = new StorePage(app);
    await app.withArtifacts('start', () => page.ready());
    folder = path.join(app.sandbox.home, 'Kits');
    await fs.mkdir(folder, { recursive: true });
  });
  after(async () => {
    if (Object.keys(moderate).length) console.log('moderate axe findings:', JSON.stringify(moderate, null, 2));
    await app?.stop();
    await sim?.stop();
  });

  step('the empty library explains itself', async () => {
    await page.waitForShown(
      by.text('Type the product code from your purchase above to install your first product.'),
    );
    await checkState('empty');
    await picture('empty-library-hint.png');
  });

  step('the look-up spinner holds the focus and Escape ends it quietly', async () => {
    const since = await page.mark();
    await page.type(by.input('Product code'), 'NO-ANSWER');
    await page.click(by.button('Add product'));
    const spinner = `//*[@role='status'][@aria-label='Looking up the product code']`;
    await page.waitForShown(spinner);
    await waitFor(
      () => app.client.executeScript('return document.activeElement?.textContent === "Cancel";', []),
      { what: 'the focus on the backdrop\'s "Cancel"' },
    );
    await checkState('look-up spinner');
    await pressKey(ESCAPE);
    await page.waitForGone(spinner);
    await page.waitForClickable(by.input('Product code'));
    assert.deepEqual((await page.recorded()).toasts.slice(since.toasts), [], 'a stopped look-up says nothing');
  });

  step('the install dialog, before and after a folder is chosen', async () => {
    await page.lookUp('HARBOR-DRUMS', 'Harbor Drums');
    await checkState('install dialog, no folder');
    await page.selectPath('Harbor Drums', folder);
    await checkState('install dialog, folder chosen');
    await page.click(by.button('Download'));
    await page.waitForGone(by.dialog('Harbor Drums'));
    await page.waitForShown(by.productCard('Harbor Drums'));
  });

  step('a download card, paused, and the toast of its cancel', async () => {
    const since = await page.mark();
    const card = by.downloadCard('Slow Tides');
    try {
      await page.install('SLOW-TIDES', 'Slow Tides', folder);
      // Held only once the bytes flow: the hold also holds the job's first
      // look at the archive, which would keep the card from downloading.
      await page.waitForShown(`${card}${by.text('Downloading...')}`, { what: 'the card downloading' });
      await sim.holdSlow();
      await checkState('download card');
      const bar = await app.client.executeScript(
        `const bar = document.querySelector('[role="group"][aria-label="Slow Tides"] [role="progressbar"]');
         return [bar.getAttribute('aria-valuenow'), bar.getAttribute('aria-valuetext')];`,
        [],
      );
      assert.match(bar[0], /^\d+$/, 'a whole percentage');
      assert.match(bar[1], /^\d+ %, /);
      await page.click(`${card}${by.button('Pause download')}`);
      await page.waitForShown(`${card}//button[@aria-label='Resume download'][not(@disabled)]`, {
        what: 'the paused card offering "Resume download"',
      });
      await checkState('paused download card');
      await page.click(`${card}${by.button('Cancel download')}`);
      await page.waitForGone(card);
    } finally {
      await sim.releaseSlow();
    }
    await page.waitForToast('Cancelled Slow Tides', { since });
    await checkState('warning toast');
  });

  step('an error toast tells in plain words and keeps the details', async () => {
    const since = await page.mark();
    await page.install('MISSING-ARCHIVE', 'Missing Kit', folder);
    const toast = await page.waitForToast(
      'Missing Kit could not be installed: the store could not deliver the download right now. Try again later.',
      { since },
    );
    assert.equal(toast.details, 'The archive address answered 404 Not Found');
    await page.click(`//*[contains(@class, 'orvane-toast--error')]//summary`);
    await page.waitForShown(by.text('The archive address answered 404 Not Found'));
    await checkState('error toast with details');
    await picture('error-toast-details.png');
    // Errors stay until dismissed.
    for (const close of await app.client.findElements('xpath', `//*[contains(@class, 'orvane-toast')]//button[@aria-label='Close']`)) {
      await app.client.elementClick(Object.values(close)[0]).catch(() => {});
    }
    await page.waitForGone(`//*[contains(@class, 'orvane-toast ')]`);
  });

  // Verifies the product and answers the outcome toast's text.
  async function verify() {
    const since = await page.mark();
    await page.click(by.button('Verify'));
    await waitFor(async () => (await page.recorded()).toasts.length > since.toasts, { what: 'the outcome toast' });
    return (await page.recorded()).toasts.slice(since.toasts)[0].text;
  }

  step('the detail view, a verify result, the category menu and the remove dialog', async () => {
    await page.click(by.productCard('Harbor Drums'));
    await page.waitForShown(`//h2[normalize-space(.)='Harbor Drums']`);
    await checkState('detail view');
    assert.match(await verify(), /^All \d+ files of Harbor Drums are intact$/);
    await checkState('verify result, intact');
    const kick = path.join(folder, 'Harbor_Drums', 'Samples', 'Kick.wav');
    const bytes = await fs.readFile(kick);
    bytes[bytes.length - 1] ^= 0xff;
    await fs.writeFile(kick, bytes);
    assert.match(await verify(), /^1 of \d+ files of Harbor Drums is missing or changed$/);
    await page.waitForShown(`//*[@role='region'][@aria-label='Verification']${by.text('Samples/Kick.wav (changed)')}`);
    await checkState('verify result, a changed file');
    await page.click(`//*[@role='combobox'][@aria-label='Category']`);
    await page.waitForShown(`//*[@role='listbox']`);
    await checkState('category menu');
    await pressKey(ESCAPE);
    await page.waitForGone(`//*[@role='listbox']`);
    await page.click(by.button('Remove installation'));
    await page.waitForShown(by.dialog('Remove Installation'));
    await checkState('remove dialog');
    await pressKey(ESCAPE);
    await page.waitForGone(by.dialog('Remove Installation'));
  });

  step('a missing folder marks the card, and the reconnect dialog before and after a folder', async () => {
    const installed = path.join(folder, 'Harbor_Drums');
    const moved = path.join(app.sandbox.home, 'Moved Drums');
    await fs.rename(installed, moved);
    const mark = `${by.productCard('Harbor Drums')}//*[@aria-label='Folder missing']`;
    await page.waitForShown(mark, { what: 'the "Folder missing" mark' });
    await picture('folder-missing-card.png');
    await page.click(by.button('Search'));
    const dialog = by.dialog('Reconnect Asset Folder');
    const expected = `Harbor Drums was installed in ${installed}, which cannot be found. Select the folder that holds it now.`;
    await page.waitForShown(`${dialog}${by.text(expected)}`, { what: 'the dialog naming the folder it expected' });
    await checkState('reconnect dialog, no folder');
    await page.selectPath('Reconnect Asset Folder', moved);
    await checkState('reconnect dialog, folder chosen');
    await page.click(`${dialog}${by.button('Set Path')}`);
    await page.waitForGone(dialog);
    await page.waitForGone(mark, { what: 'the mark to go once the folder is back' });
  });
});
