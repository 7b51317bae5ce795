// Builds the page and drives Debian's Chromium through the library list, the
// download cards, the product detail view and its two dialogs, saving a
// screenshot of each and checking what only a real browser can show: the
// computed geometry and colours. The files are served straight from the build
// through request interception, and a fake bridge with a small library and
// two running downloads is injected before any of the page's scripts run.
import { mkdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import { build } from 'vite';
import { launchHeadlessChromium } from './chromium.mjs';

const outDir = process.argv[2] ?? 'screenshots';
const distDir = join(tmpdir(), `orvane-library-page-${process.pid}`);
const origin = 'http://page.test';
const website = 'https://vendor.example';
const contentTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.woff2': 'font/woff2',
  '.woff': 'font/woff',
};

process.env.VITE_WEBSITE_URL = website;
await build({ logLevel: 'warn', build: { outDir: distDir, emptyOutDir: true } });

function record(key, fields) {
  return {
    install_path: `/home/user/Music/Orvane/${key}`,
    product_key: key,
    image_path: `/opt/orvane/tmp/${key}.jpg`,
    size: '120.00 MB',
    specs: '48 kHz, 24 bit',
    description: 'A short description of the product, long enough to wrap over two lines in the pane.',
    release_date: '2024-05-01',
    ...fields,
  };
}

const library = {
  drums: record('drums', { product_name: 'Night Drums', tag: 'sdk', description: 'Dark drum hits.' }),
  synth: record('synth', { product_name: 'Wave Synth', tag: 'plugin', size: '80.00 MB', specs: 'VST3, AU' }),
  pads: record('pads', { product_name: 'Deep Pads', tag: 'sdk', size: '1.20 GB' }),
  // Installed without a cover image: its read fails.
  odd: record('odd', { product_name: 'Odd Sampler', tag: 'sampler', specs: '', image_path: '' }),
};
// Only this folder is found, so one product offers "Open" and the others "Search".
const validFolders = [library.synth.install_path];
const coverColours = { drums: '#7a3cc2', synth: '#2a8fbd', pads: '#c28a3c', odd: '#555555' };

function fakeBridge({ library, validFolders, coverColours }) {
  const listeners = new Map();
  window.__invocations = [];
  window.__emit = (event, payload) => (listeners.get(event) ?? []).forEach((handler) => handler(payload));
  // A square cover in the product's colour with its initial, as PNG Base64.
  const cover = async (path) => {
    const key = Object.keys(library).find((k) => library[k].image_path === path);
    if (!path || !key) throw new Error('No such file or directory (os error 2)');
    const canvas = new OffscreenCanvas(200, 200);
    const context = canvas.getContext('2d');
    context.fillStyle = coverColours[key];
    context.fillRect(0, 0, 200, 200);
    context.fillStyle = 'white';
    context.font = 'bold 120px sans-serif';
    context.textAlign = 'center';
    context.textBaseline = 'middle';
    context.fillText(key[0].toUpperCase(), 100, 105);
    const bytes = new Uint8Array(await (await canvas.convertToBlob()).arrayBuffer());
    return btoa(String.fromCharCode(...bytes));
  };
  window.orvane = {
    async invoke(name, args = {}) {
      window.__invocations.push([name, args]);
      switch (name) {
        case 'get_library':
          return JSON.stringify(library);
        case 'read_image_file':
          return cover(args.path);
        case 'validate_path':
          return validFolders.includes(args.path);
        case 'dialog:open':
          return '/media/backup/Orvane/Night Drums';
        case 'download_product':
        case 'change_install_path':
        case 'delete_installation':
          return new Promise(() => {});
        case 'open_folder':
        case 'opener:open_url':
          return null;
        default:
          throw new Error(`unknown command ${name}`);
      }
    },
    async listen(event, handler) {
      listeners.set(event, [...(listeners.get(event) ?? []), handler]);
      return async () => {};
    },
  };
}

const failures = [];
function check(what, ok, detail = '') {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}${detail ? `: ${detail}` : ''}`);
  if (!ok) failures.push(what);
}

function styleOf(page, selector, properties) {
  return page.evaluate(
    ([selector, properties]) => {
      const element = document.querySelector(selector);
      if (!element) return null;
      const style = getComputedStyle(element);
      const box = element.getBoundingClientRect();
      return {
        ...Object.fromEntries(properties.map((p) => [p, style.getPropertyValue(p)])),
        width: box.width,
        height: box.height,
      };
    },
    [selector, properties],
  );
}

mkdirSync(outDir, { recursive: true });
const browser = await launchHeadlessChromium();
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.route('**/*', (route) => {
    const url = new URL(route.request().url());
    if (url.origin !== origin) return route.fulfill({ status: 404 });
    const path = normalize(join(distDir, url.pathname === '/' ? 'index.html' : url.pathname));
    try {
      if (!path.startsWith(distDir)) throw new Error('outside');
      return route.fulfill({
        status: 200,
        contentType: contentTypes[extname(path)] ?? 'application/octet-stream',
        body: readFileSync(path),
      });
    } catch {
      return route.fulfill({ status: 404 });
    }
  });
  const consoleErrors = [];
  page.on('console', (message) => {
    if (message.type() === 'error') consoleErrors.push(message.text());
  });
  await page.addInitScript(fakeBridge, { library, validFolders, coverColours });
  await page.goto(origin);
  await page.waitForTimeout(2600);

  const progress = (id, name, tag, value, status) =>
    page.evaluate(
      (payload) => window.__emit('download-progress', payload),
      { id, product_name: name, tag, progress: value, size: '80.00 MB', status: 200, statusMessage: status },
    );
  await progress('d-1', 'Bass Engine', 'plugin', 42.5, 'Downloading...');
  await progress('d-2', 'Vocal Chops', 'sdk', 99.5, 'Unzipping...');
  await page.waitForTimeout(300);
  await page.screenshot({ path: join(outDir, 'library-1-list.png') });

  const listBox = '[data-testid=library-list-box]';
  const card = await styleOf(page, `${listBox} [role=button]`, [
    'background-color',
    'color',
    'padding',
    'margin',
    'border-radius',
    'cursor',
  ]);
  check(
    'a product card is #222 with white text, 8 px padding, margin and radius, and a pointer',
    card?.['background-color'] === 'rgb(34, 34, 34)' &&
      card.color === 'rgb(255, 255, 255)' &&
      card.padding === '8px' &&
      card.margin === '8px' &&
      card['border-radius'] === '8px' &&
      card.cursor === 'pointer',
    JSON.stringify(card),
  );
  await page.hover(`${listBox} [role=button]`);
  const hovered = await styleOf(page, `${listBox} [role=button]`, ['background-color']);
  check('a product card turns #333 under the mouse', hovered?.['background-color'] === 'rgb(51, 51, 51)');
  const cover = await styleOf(page, `${listBox} [role=button] img`, []);
  check('the card cover is 70 px wide', cover?.width === 70, JSON.stringify(cover));
  const chips = await page.evaluate((listBox) =>
    [...document.querySelectorAll(`${listBox} [role=button] .MuiChip-root`)].map((chip) => {
      const style = getComputedStyle(chip);
      return [chip.textContent, style.backgroundColor, style.color, style.fontSize];
    }),
  listBox);
  check(
    'chips carry the category colours in white 0.7rem text, an unknown tag an empty default chip',
    JSON.stringify(chips) ===
      JSON.stringify([
        ['Sound Design Kit', 'rgb(83, 182, 197)', 'rgb(255, 255, 255)', '11.2px'],
        ['Audio Plugin', 'rgb(83, 182, 74)', 'rgb(255, 255, 255)', '11.2px'],
        ['Sound Design Kit', 'rgb(83, 182, 197)', 'rgb(255, 255, 255)', '11.2px'],
        ['', 'rgba(0, 0, 0, 0.08)', 'rgb(255, 255, 255)', '11.2px'],
      ]),
    JSON.stringify(chips),
  );
  const downloads = await page.evaluate((listBox) => {
    const divider = document.querySelector(`${listBox} [role=separator]`);
    const cards = [...document.querySelectorAll(`${listBox} [role=group]`)];
    return {
      divider: divider && [divider.textContent, getComputedStyle(divider).marginTop, getComputedStyle(divider).marginBottom],
      cards: cards.map((card) => [
        card.getAttribute('aria-label'),
        card.querySelector('[role=progressbar]').nextElementSibling?.textContent ??
          card.querySelector('[role=progressbar]').parentElement.nextElementSibling.textContent,
        card.querySelector('.MuiLinearProgress-bar1').style.transform,
        getComputedStyle(card.querySelector('.MuiLinearProgress-bar1')).backgroundColor,
      ]),
    };
  }, listBox);
  check(
    'a "DOWNLOADING" divider with 8 px margins, then the downloads in start order with their percentages',
    JSON.stringify(downloads) ===
      JSON.stringify({
        divider: ['DOWNLOADING', '8px', '8px'],
        cards: [
          ['Bass Engine', '43%', 'translateX(-57.5%)', 'rgb(25, 118, 210)'],
          ['Vocal Chops', '100%', 'translateX(-0.5%)', 'rgb(25, 118, 210)'],
        ],
      }),
    JSON.stringify(downloads),
  );

  const before = await page.evaluate(() => window.__invocations.length);
  await page.getByRole('group', { name: 'Bass Engine' }).click();
  const after = await page.evaluate(() => window.__invocations.length);
  check(
    'clicking a download card selects nothing and calls nothing',
    after === before && (await page.getByText('Release Date:').count()) === 0,
  );

  await page.getByRole('combobox', { name: 'Category' }).click();
  await page.waitForTimeout(400);
  await page.screenshot({ path: join(outDir, 'library-2-filter-open.png') });
  const menu = await styleOf(page, '.MuiMenu-paper', ['background-color']);
  check('the open filter menu is #222222', menu?.['background-color'] === 'rgb(34, 34, 34)');
  await page.getByRole('option', { name: 'Sound Design Kit' }).click();
  await page.waitForTimeout(400);
  const filtered = await page.evaluate((listBox) =>
    [...document.querySelectorAll(`${listBox} [role=button]`)].map((c) => c.textContent.split('Sound')[0]),
  listBox);
  check('"Sound Design Kit" keeps the two kits', JSON.stringify(filtered) === '["Night Drums","Deep Pads"]', JSON.stringify(filtered));
  const filter = await styleOf(page, '[data-testid=left-pane] .MuiSelect-select', ['color']);
  const outline = await styleOf(page, '[data-testid=left-pane] .MuiOutlinedInput-notchedOutline', ['border-color']);
  check(
    'the filter text is #F0f0f0 and its outline transparent',
    filter?.color === 'rgb(240, 240, 240)' && outline?.['border-color'] === 'rgba(0, 0, 0, 0)',
    JSON.stringify([filter, outline]),
  );
  await page.getByRole('combobox', { name: 'Category' }).click();
  await page.getByRole('option', { name: 'All' }).click();
  await page.waitForTimeout(400);

  await page.getByRole('button', { name: /Wave Synth/ }).click();
  await page.waitForTimeout(500);
  await page.screenshot({ path: join(outDir, 'library-3-detail-open.png') });
  const frame = await page.evaluate(() => {
    const pane = document.querySelector('[data-testid=right-pane]');
    const frame = pane.children[1];
    const style = getComputedStyle(frame);
    const grid = frame.firstElementChild;
    const [coverColumn, infoColumn] = [...grid.children].map((c) => c.getBoundingClientRect().width);
    const line = [...frame.querySelectorAll('div')].find((d) => d.textContent.startsWith('80.00 MB'));
    const icon = frame.querySelector('button[aria-label="Remove installation"] svg');
    const bula = [...frame.querySelectorAll('button')].find((b) => b.textContent === 'BULA');
    const open = [...frame.querySelectorAll('button')].find((b) => b.textContent === 'Open');
    return {
      frame: [style.backgroundColor, style.color, style.borderRadius, style.padding],
      columns: Math.round((coverColumn / infoColumn) * 100) / 100,
      line: line && [line.textContent, getComputedStyle(line).color, getComputedStyle(line).fontSize],
      icon: getComputedStyle(icon).fill,
      bula: getComputedStyle(bula).color,
      open: open && [getComputedStyle(open).backgroundColor, getComputedStyle(open).color],
      cover: frame.querySelector('img')?.getBoundingClientRect().width,
    };
  });
  check(
    'the detail frame: #111, white, 16 px radius, 32 px padding; columns 4 to 8',
    JSON.stringify(frame.frame) === JSON.stringify(['rgb(17, 17, 17)', 'rgb(255, 255, 255)', '16px', '32px']) &&
      Math.abs(frame.columns - 0.5) < 0.08,
    JSON.stringify(frame),
  );
  check(
    'the size and specs line is gray 14 px with its separator',
    JSON.stringify(frame.line) ===
      JSON.stringify(['80.00 MB \u00a0 • \u00a0 VST3, AU', 'rgb(128, 128, 128)', '14px']),
    JSON.stringify(frame.line),
  );
  check(
    '"Open" in the theme look, "BULA" in #aaa, the bin in #e53e3e',
    JSON.stringify(frame.open) === JSON.stringify(['rgb(240, 240, 240)', 'rgb(13, 13, 13)']) &&
      frame.bula === 'rgb(170, 170, 170)' &&
      frame.icon === 'rgb(229, 62, 62)',
    JSON.stringify(frame),
  );
  await page.getByRole('button', { name: 'BULA' }).click();
  await page.getByRole('button', { name: 'EULA' }).click();
  await page.getByRole('button', { name: 'Open' }).click();
  const opened = await page.evaluate(() =>
    window.__invocations.filter(([name]) => name === 'opener:open_url' || name === 'open_folder'),
  );
  check(
    '"BULA", "EULA" and "Open" reach the shell',
    JSON.stringify(opened) ===
      JSON.stringify([
        ['opener:open_url', { url: `${website}/terms-conditions` }],
        ['opener:open_url', { url: `${website}/eula` }],
        ['open_folder', { path: library.synth.install_path }],
      ]),
    JSON.stringify(opened),
  );

  await page.getByRole('button', { name: /Night Drums/ }).click();
  await page.waitForTimeout(500);
  await page.screenshot({ path: join(outDir, 'library-4-detail-search.png') });
  await page.getByRole('button', { name: 'Search' }).click();
  await page.waitForTimeout(400);
  await page.screenshot({ path: join(outDir, 'library-5-reconnect-empty.png') });
  const dialog = await page.evaluate(() => {
    const root = document.querySelector('.MuiDialog-root');
    const paper = root.querySelector('.MuiDialog-paper');
    const style = getComputedStyle(paper);
    return {
      zIndex: getComputedStyle(root).zIndex,
      paper: [style.backgroundColor, style.borderRadius, style.margin, paper.getBoundingClientRect().width],
      buttons: [...paper.querySelectorAll('button')].map((b) => b.textContent),
    };
  });
  check(
    'the reconnect dialog: z-index 1000, #222222 surface, 10 px radius, 32 px margin, 600 px wide; only "Select Path"',
    JSON.stringify(dialog) ===
      JSON.stringify({ zIndex: '1000', paper: ['rgb(34, 34, 34)', '10px', '32px', 600], buttons: ['Select Path'] }),
    JSON.stringify(dialog),
  );
  await page.getByRole('button', { name: 'Select Path' }).click();
  await page.waitForTimeout(400);
  await page.screenshot({ path: join(outDir, 'library-6-reconnect-chosen.png') });
  const actions = await page.evaluate(() =>
    [...document.querySelectorAll('.MuiDialog-paper button')].map((b) => {
      const style = getComputedStyle(b);
      return [b.textContent, b.getBoundingClientRect().width, style.backgroundColor];
    }),
  );
  check(
    'a chosen folder brings "Set Path" in #53b64a and "Abort" in #e53e3e, all 130 px wide',
    JSON.stringify(actions) ===
      JSON.stringify([
        ['Select Path', 130, 'rgb(240, 240, 240)'],
        ['Set Path', 130, 'rgb(83, 182, 74)'],
        ['Abort', 130, 'rgb(229, 62, 62)'],
      ]),
    JSON.stringify(actions),
  );
  await page.getByRole('button', { name: 'Abort' }).click();
  await page.waitForTimeout(400);

  await page.getByRole('button', { name: 'Remove installation' }).click();
  await page.waitForTimeout(400);
  await page.screenshot({ path: join(outDir, 'library-7-remove.png') });
  const remove = await page.evaluate(() => {
    const paper = document.querySelector('.MuiDialog-paper');
    return {
      title: paper.querySelector('h2')?.textContent,
      checked: paper.querySelector('input[type=checkbox]').checked,
      buttons: [...paper.querySelectorAll('button')].map((b) => [b.textContent, getComputedStyle(b).backgroundColor]),
    };
  });
  check(
    'the remove dialog: checked box, "Delete" and "Abort"',
    JSON.stringify(remove) ===
      JSON.stringify({
        title: 'Remove Installation',
        checked: true,
        buttons: [
          ['Delete', 'rgb(83, 182, 74)'],
          ['Abort', 'rgb(229, 62, 62)'],
        ],
      }),
    JSON.stringify(remove),
  );

  await page.getByRole('button', { name: 'Abort' }).click();
  await page.waitForTimeout(400);
  await page.getByRole('button', { name: /Odd Sampler/ }).click();
  await page.waitForTimeout(400);
  await page.screenshot({ path: join(outDir, 'library-8-detail-without-cover.png') });
  const withoutCover = await page.evaluate(() => {
    const card = [...document.querySelectorAll('[data-testid=library-list-box] [role=button]')].find((c) =>
      c.textContent.includes('Odd Sampler'),
    );
    const pane = document.querySelector('[data-testid=right-pane]');
    return {
      cardImage: card.querySelector('img') !== null,
      loading: [...pane.querySelectorAll('p')].some((p) => p.textContent === 'Loading image...'),
    };
  });
  check(
    'a product without cover: no image on its card, "Loading image..." in the view, the failure in the console',
    !withoutCover.cardImage &&
      withoutCover.loading &&
      // Its card was shown twice (before and after the filter round trip), then the view.
      consoleErrors.filter((text) => text.startsWith('Failed to load image:')).length === 3,
    JSON.stringify([withoutCover, consoleErrors.map((text) => text.split('\n')[0])]),
  );
} finally {
  await browser.close();
  rmSync(distDir, { recursive: true, force: true });
}
if (failures.length > 0) {
  console.error(`${failures.length} browser check(s) failed`);
  process.exit(1);
}
console.log(`Screenshots in ${outDir}`);
