// A download whose app is killed outright (SIGKILL) half way, in the real app
// against the vendor simulator: the next start shows it paused, and resuming
// it fetches only the bytes that were not on disk; what the killed run had
// unpacked is the product's, so removing the product leaves nothing of it.
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { DrivenApp, filesUnder, startVendorSim, waitFor } from '../lib/harness.mjs';
import { assertInstalledAsServed, servedFiles } from '../lib/served_archive.mjs';
import { by, StorePage } from '../lib/store_page.mjs';

const simBuilt = Boolean(process.env.ORVANE_VENDOR_SIM);
const archivePath = '/archives/slow/Slow_Tides.zip';

describe('a download killed half way', { skip: !simBuilt && 'the vendor simulator is not built' }, () => {
  let sim;
  let app;
  let page;
  let logFolder;

  const withArtifacts = (label, body) =>
    app.withArtifacts(label, body, async () => ({
      'vendor-sim.log': sim.output.text,
      'requests.log': await fs.readFile(requestLog(), 'utf8').catch(String),
      'page-record.json': JSON.stringify(await page.recorded().catch(String), null, 2),
    }));

  const requestLog = () => path.join(logFolder, 'requests.log');

  // The simulator's log: one line per archive request, its path and its Range ("-" for none).
  async function archiveRequests() {
    const text = await fs.readFile(requestLog(), 'utf8').catch(() => '');
    return text
      .split('\n')
      .filter(Boolean)
      .map((line) => {
        const [requested, range] = line.split('\t');
        return { path: requested, range };
      });
  }

  // Requests for the archive's body, leaving out the looks at its tail ("bytes=-N").
  const bodyRequests = (requests) =>
    requests.filter((request) => request.path === archivePath && !request.range.startsWith('bytes=-'));

  async function startApp(sandbox) {
    app = await DrivenApp.start({ sandbox });
    page = new StorePage(app);
    await app.withArtifacts('start', () => page.ready());
  }

  before(async () => {
    logFolder = await fs.mkdtemp(path.join(os.tmpdir(), 'orvane-requests-'));
    // Slow enough that the kill always lands while the archive comes in.
    sim = await startVendorSim({ args: ['--slow-rate', '8192', '--request-log', requestLog()] });
    await startApp();
  });
  after(async () => {
    await app?.stop();
    await sim?.stop();
    if (logFolder) await fs.rm(logFolder, { recursive: true, force: true });
  });

  it('resumes after the next start from the bytes on disk and installs the very files the vendor serves', () =>
    withArtifacts('kill and resume', async () => {
      const folder = path.join(app.sandbox.home, 'Killed');
      await fs.mkdir(folder, { recursive: true });
      const partial = path.join(folder, '.Slow_Tides.zip.part');
      const served = await fetch(`${sim.url}/archives/Slow_Tides.zip`).then((response) => response.arrayBuffer());
      const card = by.downloadCard('Slow Tides');

      await page.install('SLOW-TIDES', 'Slow Tides', folder);
      // The download phase fills the bar to 85 %: half the bytes are in near 42 %.
      await page.waitForCard(
        'Slow Tides',
        (state) => state.status === 'Downloading...' && Number.parseFloat(state.percent) >= 42,
        'half of the download',
      );
      for (const pid of await app.sandbox.processes()) process.kill(pid, 'SIGKILL');
      await waitFor(async () => (await app.sandbox.processes()).length === 0, { what: 'the killed app to be gone' });

      const onDisk = (await fs.stat(partial)).size;
      const unpackedBeforeTheKill = await filesUnder(path.join(folder, 'Slow_Tides'));
      assert.ok(unpackedBeforeTheKill.length > 0, 'the killed run had unpacked files beside the download');
      assert.ok(onDisk > 0 && onDisk < served.byteLength, `a part of the archive is on disk (${onDisk} bytes)`);
      const killedRun = bodyRequests(await archiveRequests());
      assert.deepEqual(killedRun.map((request) => request.range), ['-'], 'the first run asked for the whole body once');

      await app.stop({ keepSandbox: true });
      await startApp(app.sandbox);
      await page.waitForShown(card, { what: 'the paused card of the killed run' });
      const restored = await page.waitForCard('Slow Tides', (state) => state.status === 'Paused', 'a paused card');
      assert.notEqual(restored.percent, '0%', 'the bar stands where the bytes on disk put it');

      const since = await page.mark();
      await page.click(`${card}${by.button('Resume download')}`);
      const done = await page.waitForCompletion('Slow Tides', { since });
      assert.equal(done.status, 200);
      await page.waitForGone(card);

      const resumed = bodyRequests(await archiveRequests()).slice(killedRun.length);
      assert.deepEqual(
        resumed.map((request) => request.range),
        [`bytes=${onDisk}-`],
        'the resume asked only for the bytes that were not on disk',
      );
      await fs.access(partial).then(
        () => assert.fail('the partial file is gone once installed'),
        () => {},
      );
      await assertInstalledAsServed(folder, await servedFiles(sim.url, 'Slow_Tides.zip'));

      const dialog = by.dialog('Remove Installation');
      await page.click(by.productCard('Slow Tides'));
      await page.click(by.button('Remove installation'));
      await page.click(`${dialog}${by.button('Delete')}`);
      await page.waitForGone(by.productCard('Slow Tides'));
      assert.deepEqual(await filesUnder(folder), [], 'the folder holds nothing of the product');
    }));
});
