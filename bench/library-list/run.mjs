#!/usr/bin/env node
// Library list benchmark: the real app started on a library of N installed
// products, each with its own 150 KB cover, reporting for each N the median
// over interleaved runs of
//   - the page's time from its start to the first product card showing its
//     cover (performance.now() in the page when the card is seen), and
//   - the web process's resident memory once the list has settled.
//
//   xvfb-run -a node bench/library-list/run.mjs [--build build/default] [--runs 3] [--sizes 20,500,2000]
//
// It drives the app through the end-to-end suite's harness, so run
// `npm ci` in tests/e2e first (scripts/setup.sh does).
import fs from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';

const here = path.dirname(fileURLToPath(import.meta.url));
const { values } = parseArgs({
  options: {
    build: { type: 'string', default: 'build/default' },
    runs: { type: 'string', default: '3' },
    sizes: { type: 'string', default: '20,500,2000' },
  },
});
process.env.ORVANE_APP = path.resolve(values.build, 'storeinstaller');
const { DrivenApp, Sandbox, sleep, waitFor } = await import(path.join(here, '../../tests/e2e/lib/harness.mjs'));

// A 224 × 224 24-bit BMP (about 150 KB) in one colour per product; the web
// view recognises it from its bytes whatever the data address says.
function cover(seed) {
  const side = 224;
  const row = side * 3;
  const size = 54 + row * side;
  const bytes = Buffer.alloc(size);
  bytes.write('BM', 0, 'latin1');
  bytes.writeUInt32LE(size, 2);
  bytes.writeUInt32LE(54, 10);
  bytes.writeUInt32LE(40, 14);
  bytes.writeInt32LE(side, 18);
  bytes.writeInt32LE(side, 22);
  bytes.writeUInt16LE(1, 26);
  bytes.writeUInt16LE(24, 28);
  for (let at = 54; at < size; at += 3) {
    bytes[at] = (seed * 37) & 255;
    bytes[at + 1] = (at >> 8) & 255;
    bytes[at + 2] = (seed * 11) & 255;
  }
  return bytes;
}

async function libraryOf(count, folder) {
  await fs.mkdir(path.join(folder, 'covers'), { recursive: true });
  const products = {};
  for (let i = 0; i < count; i++) {
    const key = `bench-${i}`;
    const imagePath = path.join(folder, 'covers', `${key}.bmp`);
    await fs.writeFile(imagePath, cover(i));
    products[key] = {
      install_path: path.join(folder, 'missing', key),
      product_name: `Bench Kit ${String(i).padStart(4, '0')}`,
      product_key: key,
      image_path: imagePath,
      tag: i % 2 ? 'sdk' : 'plugin',
      size: '1.00 MB',
      specs: '24 bit WAV',
      description: 'A product of the benchmark library.',
      release_date: '2024-01-01',
    };
  }
  return JSON.stringify({ product_library: products });
}

// Resident memory of the app's web process, in MB.
async function webProcessMb(appPid) {
  for (const entry of await fs.readdir('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const status = await fs.readFile(`/proc/${entry}/status`, 'utf8').catch(() => '');
    if (!/^Name:\s+WebKitWebProces/m.test(status)) continue;
    if (Number(/^PPid:\s+(\d+)/m.exec(status)?.[1]) !== appPid) continue;
    return Number(/^VmRSS:\s+(\d+)/m.exec(status)[1]) / 1024;
  }
  return NaN;
}

async function once(count) {
  const sandbox = await Sandbox.create();
  await fs.writeFile(sandbox.configPath, await libraryOf(count, sandbox.root));
  const app = await DrivenApp.start({ sandbox });
  try {
    const firstCardMs = await waitFor(
      () =>
        app.client.executeScript(
          `const image = document.querySelector('[data-testid="library-list-box"] [role="button"] img');
           return image && image.complete && image.naturalWidth > 0 ? performance.now() : null;`,
          [],
        ),
      { intervalMs: 20, what: 'the first card with its cover' },
    );
    const cards = await app.client.executeScript(
      'return document.querySelectorAll(\'[data-testid="library-list-box"] [role="button"]\').length;',
      [],
    );
    // The list settles (every shown cover read and decoded) before memory is read.
    await sleep(3000);
    const [appPid] = await sandbox.processes();
    return { firstCardMs, cards, webMb: await webProcessMb(appPid) };
  } finally {
    await app.stop();
  }
}

const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
const sizes = values.sizes.split(',').map(Number);
const results = Object.fromEntries(sizes.map((size) => [size, []]));
for (let run = 0; run < Number(values.runs); run++) {
  for (const size of sizes) results[size].push(await once(size));
}
console.log('| Products | First card with cover (page time, median) | Cards in the page | Web process RSS (median) |');
console.log('|---:|---:|---:|---:|');
for (const size of sizes) {
  const rows = results[size];
  console.log(
    `| ${size} | ${(median(rows.map((r) => r.firstCardMs)) / 1000).toFixed(2)} s | ${median(rows.map((r) => r.cards))} | ` +
      `${median(rows.map((r) => r.webMb)).toFixed(0)} MB |`,
  );
}
