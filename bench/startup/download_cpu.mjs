// The page's own CPU while a download runs: the real app, driven like a user
// (look up, pick a folder, "Download"), with the simulator trickling the
// archive so that progress changes many times a second for the whole window
// of measurement. Run by run.py through the end-to-end runner (it brings the
// private display and the WebDriver); prints one line
//   DOWNLOAD_CPU {"web": percent of one core, "ui": ..., "seconds": ...,
//                 "start": {"web": ..., "ui": ..., "seconds": ...}}
// per run. "start" is the download's first seconds: the dialog closing, the
// card appearing and the list scrolling to it, after which the engine shows
// the list's overlay scroll bar and fades it out again over some seconds, as
// after any scroll. The main figures are the download running after that.
// Both windows are measured only while the download is still running.
// ORVANE_BENCH_LIBRARY names a config.json to start the app with (run.py
// writes the same library as for the idle rows); without it the library is
// empty.
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { it } from 'node:test';
import { DrivenApp, processesOf, sleep, startVendorSim, waitFor } from '../../tests/e2e/lib/harness.mjs';
import { by, StorePage } from '../../tests/e2e/lib/store_page.mjs';

const measureSeconds = Number(process.env.ORVANE_BENCH_CPU_SECONDS ?? 15);
const startSeconds = Number(process.env.ORVANE_BENCH_START_SECONDS ?? 8);
const ticksPerSecond = 100;

async function children(pid) {
  const found = [];
  for (const entry of await fs.readdir('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const stat = await fs.readFile(`/proc/${entry}/stat`, 'utf8').catch(() => '');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    if (Number(fields[1]) === pid) found.push(Number(entry));
  }
  return found;
}

async function cpuTicks(pid) {
  const stat = await fs.readFile(`/proc/${pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return Number(fields[11]) + Number(fields[12]);
}

async function named(pid) {
  return (await fs.readFile(`/proc/${pid}/comm`, 'utf8')).trim();
}

it('measures the CPU of the app while one download runs', async () => {
  // 222 KB at 6 KB/s: about 37 s of a bar that moves every few frames.
  const sim = await startVendorSim({ args: ['--slow-rate', '6000'] });
  const libraryFile = process.env.ORVANE_BENCH_LIBRARY;
  const app = await DrivenApp.start(libraryFile ? { config: await fs.readFile(libraryFile, 'utf8') } : {});
  const folder = await fs.mkdtemp(path.join(os.tmpdir(), 'orvane-bench-download-'));
  try {
    const page = new StorePage(app);
    // The end-to-end recorder reads every card's text at each change: its
    // work is not the page's.
    await page.ready({ record: false });
    await page.install('SLOW-TIDES', 'Slow Tides', folder);
    const card = `//*[@role='group'][@aria-label='Slow Tides']`;
    await page.waitForShown(`${card}//*[contains(., 'Downloading...')]`, { what: 'the download to run' });
    const [ui] = await processesOf(app.sandbox.binary);
    const web = [];
    for (const child of await children(ui)) if ((await named(child)).startsWith('WebKitWebProces')) web.push(child);
    const sample = async () => ({
      at: process.hrtime.bigint(),
      ui: await cpuTicks(ui),
      web: (await Promise.all(web.map(cpuTicks))).reduce((a, b) => a + b, 0),
    });
    const between = (before, after) => {
      const seconds = Number(after.at - before.at) / 1e9;
      const percent = (key) => (100 * (after[key] - before[key])) / ticksPerSecond / seconds;
      return { web: percent('web'), ui: percent('ui'), seconds };
    };
    const started = await sample();
    await sleep(startSeconds * 1000);
    const settled = await sample();
    await sleep(measureSeconds * 1000);
    const ended = await sample();
    // A window that outlasted the download measured an idle page, not this.
    await waitFor(() => page.isShown(`${card}//*[contains(., 'Downloading...')]`), {
      timeoutMs: 1,
      what: 'the download to be still running at the end of the measurement',
    });
    console.log(`DOWNLOAD_CPU ${JSON.stringify({ ...between(settled, ended), start: between(started, settled) })}`);
  } finally {
    await app.stop();
    await sim?.stop();
    await fs.rm(folder, { recursive: true, force: true });
  }
});
