// An installation's own list of files in the real app: the detail view
// verifies a product against it and repairs what changed, and removal
// deletes only what is the product's, even from a folder the user already had.
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { DrivenApp, exists, filesUnder, startVendorSim, waitFor } from '../lib/harness.mjs';
import { by, StorePage } from '../lib/store_page.mjs';

const simBuilt = Boolean(process.env.ORVANE_VENDOR_SIM);

describe('the files of an installation', { skip: !simBuilt && 'the vendor simulator is not built' }, () => {
  let sim;
  let app;
  let page;
  let productFolder;
  let kick;
  let kickAsInstalled;

  before(async () => {
    sim = await startVendorSim();
    app = await DrivenApp.start();
    page = new StorePage(app);
    await page.ready();
    // The product's folder is already there, holding a file of the user's.
    productFolder = path.join(app.sandbox.home, 'Kits', 'Harbor_Drums');
    await fs.mkdir(productFolder, { recursive: true });
    await fs.writeFile(path.join(productFolder, 'my notes.txt'), 'the user wrote this');
    const since = await page.mark();
    await page.install('HARBOR-DRUMS', 'Harbor Drums', path.dirname(productFolder));
    await page.waitForCompletion('Harbor Drums', { since });
    await page.click(by.productCard('Harbor Drums'));
  });
  after(async () => {
    await app?.stop();
    await sim?.stop();
  });

  const verify = async () => {
    const since = await page.mark();
    await page.click(by.button('Verify'));
    await waitFor(async () => (await page.recorded()).toasts.length > since.toasts, { what: 'the outcome toast' });
    return (await page.recorded()).toasts.slice(since.toasts)[0].text;
  };

  it('verify finds the product intact, then names the file that was changed on disk', () =>
    app.withArtifacts('verify', async () => {
      assert.equal(await verify(), 'All 8 files of Harbor Drums are intact');

      kick = path.join(productFolder, 'Samples', 'Kick.wav');
      kickAsInstalled = await fs.readFile(kick);
      const bytes = Buffer.from(kickAsInstalled);
      bytes[bytes.length - 1] ^= 0xff;
      await fs.writeFile(kick, bytes);
      assert.equal(await verify(), '1 of 8 files of Harbor Drums is missing or changed');
      const report = "//*[@role='region'][@aria-label='Verification']";
      await page.waitForShown(`${report}${by.text('Samples/Kick.wav (changed)')}`);
    }));

  it('repair brings the changed file back as installed, and verify then finds the product intact', () =>
    app.withArtifacts('repair', async () => {
      const since = await page.mark();
      await page.click(by.button('Repair'));
      await page.waitForToast('Repaired 1 file of Harbor Drums', { since });
      await page.waitForGone("//*[@role='region'][@aria-label='Verification']");
      assert.deepEqual(await fs.readFile(kick), kickAsInstalled);
      assert.equal(await verify(), 'All 8 files of Harbor Drums are intact');
      // Only the product's files and the user's note: no temporary file stayed.
      assert.deepEqual(await filesUnder(path.dirname(productFolder)), [
        ...(await filesUnder(productFolder)).map((file) => path.join('Harbor_Drums', file)),
      ]);
    }));

  it('removing with the folder box checked keeps the file the folder held before', () =>
    app.withArtifacts('remove keeps the user file', async () => {
      const dialog = by.dialog('Remove Installation');
      await page.click(by.button('Remove installation'));
      await page.waitForShown(`${dialog}${by.text(productFolder)}`, { what: 'the folder named in the dialog' });
      const since = await page.mark();
      await page.click(`${dialog}${by.button('Delete')}`);
      await page.waitForToast(`Kept 1 file that was not part of Harbor Drums in ${productFolder}`, { since });
      await page.waitForGone(by.productCard('Harbor Drums'));
      assert.deepEqual(await filesUnder(productFolder), ['my notes.txt']);
      assert.equal(await fs.readFile(path.join(productFolder, 'my notes.txt'), 'utf8'), 'the user wrote this');
      const library = JSON.parse(await fs.readFile(app.sandbox.configPath, 'utf8')).product_library;
      assert.equal(library['harbor-drums'], undefined);
      assert.equal(await exists(path.join(productFolder, 'Samples')), false, 'the folders the product made are gone');
    }));
});
