// The app wired to the delivery side: a download against the bundled vendor
// simulator reaches the page as events, each before the command's reply.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { after, before, describe, it } from 'node:test';
import { DrivenApp, startVendorSim } from '../lib/harness.mjs';

const simBuilt = Boolean(process.env.ORVANE_VENDOR_SIM);

describe('downloads through the bridge', { skip: !simBuilt && 'the vendor simulator is not built' }, () => {
  let sim;
  let app;
  before(async () => {
    sim = await startVendorSim();
    app = await DrivenApp.start();
  });
  after(async () => {
    await app?.stop();
    await sim?.stop();
  });

  // Records both events and the reply in the order the page saw them.
  const download = (code, installDir) =>
    app.evaluate(
      `const [code, installDir] = arguments;
       const seen = [];
       const stops = [
         await window.orvane.listen('download-progress', (p) => seen.push({ event: 'progress', ...p })),
         await window.orvane.listen('done_adding_product', (p) => seen.push({ event: 'done', ...p })),
       ];
       const downloadId = crypto.randomUUID();
       try {
         const value = await window.orvane.invoke('download_product', { params: { productCode: code, downloadId, installDir } });
         seen.push({ event: 'reply', value });
       } catch (error) {
         seen.push({ event: 'error', message: error.message });
       }
       for (const stop of stops) await stop();
       return { downloadId, seen };`,
      code,
      installDir,
    );

  // Whether the app's own process has the transfer library mapped.
  const transferLibraryLoaded = async () => {
    const [pid] = await app.sandbox.processes();
    const maps = await readFile(`/proc/${pid}/maps`, 'utf8');
    return /\/libcurl[^/\s]*\.so/.test(maps);
  };

  it('an installed product sends progress, then completion, then a null reply', () =>
    app.withArtifacts('download installs', async () => {
      assert.equal(await transferLibraryLoaded(), false, 'an app that has downloaded nothing keeps libcurl unloaded');
      const { downloadId, seen } = await download('HARBOR-DRUMS', `${app.sandbox.root}/Kits`);
      assert.equal(await transferLibraryLoaded(), true, 'the first download loads libcurl');
      const kinds = seen.map((entry) => entry.event);
      assert.deepEqual(kinds.slice(-2), ['done', 'reply']);
      assert.ok(kinds.slice(0, -2).every((kind) => kind === 'progress') && kinds.length > 3, kinds.join());
      const done = seen.at(-2);
      assert.deepEqual(done, { event: 'done', downloadId, status: 200, message: 'Downloaded Harbor Drums' });
      assert.equal(seen.at(-1).value, null);
      const progress = seen.filter((entry) => entry.event === 'progress').map((entry) => entry.progress);
      assert.deepEqual(progress, [...progress].sort((a, b) => a - b), 'progress only climbs');
      const library = JSON.parse((await app.invoke('get_library')).value);
      assert.equal(library['harbor-drums']?.product_name, 'Harbor Drums');
    }));

  it('a refused download sends its completion event before the error reply', () =>
    app.withArtifacts('download refused', async () => {
      const { downloadId, seen } = await download('REFUSED', `${app.sandbox.root}/Kits`);
      assert.equal(seen.length, 2, JSON.stringify(seen));
      assert.deepEqual(seen[0], {
        event: 'done',
        downloadId,
        status: 400,
        message: 'Download was refused. Please contact the support team.',
      });
      assert.equal(seen[1].event, 'error');
    }));
});
