// Builds the page, serves it with a stand-in product service on loopback and
// drives Debian's Chromium through the start-up, a toast and the install
// dialog, saving a screenshot of each and checking what only a real browser
// can show: stacking, colours, fonts, the animation and that nothing is
// fetched from elsewhere. The page has no native side here, so a small fake
// bridge is injected before any of its scripts run.
import { createServer } from 'node:http';
import { mkdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { extname, join, normalize } from 'node:path';
import { tmpdir } from 'node:os';
import { build } from 'vite';
import { launchHeadlessChromium } from './chromium.mjs';

const outDir = process.argv[2] ?? 'screenshots';
const distDir = join(tmpdir(), `orvane-page-${process.pid}`);
const contentTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.woff2': 'font/woff2',
  '.woff': 'font/woff',
  '.riv': 'application/octet-stream',
};

const product = { name: 'Night Drums', tag: 'sdk', size: '120.00 MB' };
const server = createServer((request, response) => {
  const url = new URL(request.url, 'http://127.0.0.1');
  if (url.pathname === '/api/products') {
    if (url.searchParams.get('code') === 'SLOW') {
      setTimeout(() => {
        response.writeHead(503, { 'access-control-allow-origin': '*' });
        response.end();
      }, 1500);
      return;
    }
    response.writeHead(200, {
      'content-type': 'application/json',
      'access-control-allow-origin': '*',
    });
    response.end(JSON.stringify({ products: url.searchParams.get('code') === 'ONE' ? { p: product } : {} }));
    return;
  }
  const path = normalize(join(distDir, url.pathname === '/' ? 'index.html' : url.pathname));
  try {
    if (!path.startsWith(distDir) || !statSync(path).isFile()) throw new Error('not found');
    response.writeHead(200, { 'content-type': contentTypes[extname(path)] ?? 'application/octet-stream' });
    response.end(readFileSync(path));
  } catch {
    response.writeHead(404);
    response.end();
  }
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const origin = `http://127.0.0.1:${server.address().port}`;

process.env.VITE_PRODUCT_SERVICE_URL = `${origin}/api/products`;
process.env.VITE_WEBSITE_URL = 'https://vendor.example';
await build({ logLevel: 'warn', build: { outDir: distDir, emptyOutDir: true } });

const cover = readFileSync('src/assets/OrvaneLogo.png').toString('base64');
const library = {
  'kit-1': {
    install_path: '/home/user/Music/Orvane/Night Drums',
    product_name: 'Night Drums',
    product_key: 'kit-1',
    image_path: '/opt/orvane/tmp/kit-1.jpg',
    tag: 'sdk',
    size: '120.00 MB',
    specs: '48 kHz, 24 bit',
    description: 'Dark drum hits.',
    release_date: '2024-05-01',
  },
};

function fakeBridge({ library, cover }) {
  const listeners = new Map();
  window.__invocations = [];
  window.__emit = (event, payload) => (listeners.get(event) ?? []).forEach((handler) => handler(payload));
  window.orvane = {
    async invoke(name, args = {}) {
      window.__invocations.push([name, args]);
      if (name === 'get_library') return JSON.stringify(library);
      if (name === 'read_image_file') return cover;
      if (name === 'dialog:open') return '/home/user/Music/Orvane';
      if (name === 'validate_path') return true;
      if (name === 'download_product') return new Promise(() => {});
      throw new Error(`unknown command ${name}`);
    },
    async listen(event, handler) {
      listeners.set(event, [...(listeners.get(event) ?? []), handler]);
      return async () => {};
    },
  };
}

// Records, in page time, when the splash first shows, when the layout
// appears and when the splash is hidden, so the schedule can be checked on a
// machine of any speed.
function recordTimeline() {
  const timeline = { frames: new Set() };
  window.__timeline = timeline;
  const watch = () => {
    const now = performance.now();
    const splash = document.querySelector('[data-testid=splash]');
    if (splash && timeline.splash === undefined) timeline.splash = now;
    // The animation draws inside the splash's frame, a document of the page's own origin.
    const canvas = splash?.querySelector('iframe')?.contentDocument?.querySelector('canvas');
    if (canvas && canvas.width > 0 && timeline.frames.size < 5) {
      const blank = document.createElement('canvas');
      blank.width = canvas.width;
      blank.height = canvas.height;
      const frame = canvas.toDataURL();
      if (frame !== blank.toDataURL()) timeline.frames.add(frame);
    }
    const field = document.querySelector('input[aria-label="Product code"]');
    if (timeline.layout === undefined && field) timeline.layout = now;
    const box = field?.getBoundingClientRect();
    const hit = box && document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
    if (splash && getComputedStyle(splash).visibility === 'hidden') {
      timeline.hidden = now;
      timeline.fieldTakesPointer = hit === field;
      return;
    }
    // Until the splash is hidden, even while it fades, it takes every click.
    if (hit && !splash.contains(hit)) timeline.uncovered = true;
    requestAnimationFrame(watch);
  };
  requestAnimationFrame(watch);
}

async function checkSchedule(page, what) {
  await page.waitForFunction(() => window.__timeline.hidden !== undefined, null, { timeout: 20_000 });
  const { splash, layout, hidden, uncovered, fieldTakesPointer } = await page.evaluate(() => {
    const { splash, layout, hidden, uncovered, fieldTakesPointer } = window.__timeline;
    return { splash, layout, hidden, uncovered, fieldTakesPointer };
  });
  check(`${what}: the splash covers the layout until hidden, then the layout takes the pointer`, !uncovered && fieldTakesPointer);
  const layoutAt = Math.round(layout - splash);
  const hiddenAt = Math.round(hidden - splash);
  // Sampled once a frame, and timers run late on a busy machine, so only
  // earliness is checked tightly.
  check(
    `${what}: layout from 1000 ms, splash hidden from 2250 ms`,
    layoutAt >= 950 && layoutAt <= 2500 && hiddenAt >= 2200 && hiddenAt <= 5000,
    `layout at ${layoutAt} ms, hidden at ${hiddenAt} ms`,
  );
}

const failures = [];
function check(what, ok, detail = '') {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}${detail ? `: ${detail}` : ''}`);
  if (!ok) failures.push(what);
}

mkdirSync(outDir, { recursive: true });
const browser = await launchHeadlessChromium();
try {
  const page = await browser.newPage({ viewport: { width: 1000, height: 600 } });
  const foreign = [];
  page.on('request', (request) => {
    if (!request.url().startsWith(origin) && !request.url().startsWith('data:')) foreign.push(request.url());
  });
  page.on('console', (message) => {
    if (message.type() === 'error' && !message.location().url.endsWith('/favicon.ico')) console.log(`page console: ${message.text()}`);
  });
  await page.addInitScript(fakeBridge, { library, cover });
  await page.addInitScript(recordTimeline);
  await page.goto(origin);
  const codeField = page.getByRole('textbox', { name: 'Product code', exact: true });
  await page.getByTestId('splash').waitFor();
  await page.waitForTimeout(300);
  await page.screenshot({ path: join(outDir, '1-splash.png') });

  await checkSchedule(page, 'start-up');
  const frames = await page.evaluate(() => window.__timeline.frames.size);
  check('the logo animation plays on the splash', frames >= 3, `${frames} different frames drawn`);
  await page.evaluate(() =>
    window.__emit('download-progress', {
      id: 'd-1',
      progress: 42.5,
      product_name: 'Bass Engine',
      tag: 'plugin',
      size: '80.00 MB',
      status: 200,
      statusMessage: 'Downloading...',
    }),
  );
  await page.getByText('Night Drums').first().click();
  await page.waitForTimeout(300);
  await page.screenshot({ path: join(outDir, '2-layout.png') });
  const fonts = await page.evaluate(async () => {
    // Faces load only when text needs them; ask for each weight explicitly.
    const loaded = await Promise.all(['400', '700', '900'].map((weight) => document.fonts.load(`${weight} 16px Montserrat`)));
    return loaded.map((faces) => faces.length === 1 && faces[0].status === 'loaded');
  });
  check('Montserrat 400, 700 and 900 are loaded', fonts.every(Boolean), JSON.stringify(fonts));
  const geometry = await page.evaluate(() => {
    const left = document.querySelector('[data-testid=left-pane]').getBoundingClientRect();
    const right = document.querySelector('[data-testid=right-pane]').getBoundingClientRect();
    const card = document.querySelector('[data-testid=left-pane]').parentElement.getBoundingClientRect();
    const logo = document.querySelector('a[target=_blank]');
    return {
      card: card.width,
      left: [left.width, left.height],
      right: [right.width, right.height],
      logo: [logo.getAttribute('href'), logo.getAttribute('rel'), logo.getBoundingClientRect().height],
    };
  });
  check(
    'two panes side by side filling the card, the right one stretched to the left one\'s height',
    geometry.left[0] + geometry.right[0] === geometry.card &&
      geometry.left[0] < geometry.right[0] &&
      geometry.right[1] === geometry.left[1],
    JSON.stringify(geometry),
  );
  check(
    'the shop logo links to the shop in a new context, 10vh high',
    geometry.logo[0] === 'https://vendor.example/shop' && geometry.logo[1] === 'noopener noreferrer' && geometry.logo[2] === 60,
    JSON.stringify(geometry.logo),
  );

  await codeField.fill('nothing here');
  await page.getByRole('button', { name: 'Add product' }).click();
  await page.locator('.orvane-toast').first().waitFor();
  await page.waitForTimeout(400);
  await page.screenshot({ path: join(outDir, '3-toast.png') });
  const toast = await page.evaluate(() => {
    const element = document.querySelector('.orvane-toast');
    const style = getComputedStyle(element);
    const box = element.getBoundingClientRect();
    return {
      background: style.backgroundColor,
      stripe: [style.borderLeftWidth, style.borderLeftColor],
      color: style.color,
      opacity: style.opacity,
      weight: style.fontWeight,
      edges: [box.top, window.innerWidth - box.right],
    };
  });
  check(
    'a warning toast in its colours at the top right',
    toast.background === 'rgb(255, 236, 179)' &&
      toast.stripe[0] === '6px' &&
      toast.stripe[1] === 'rgb(217, 163, 0)' &&
      toast.color === 'rgb(109, 81, 0)' &&
      toast.opacity === '0.9' &&
      toast.edges[0] === 20 &&
      toast.edges[1] === 20,
    JSON.stringify(toast),
  );

  await page.waitForTimeout(3500);
  await codeField.fill('ONE');
  await page.getByRole('button', { name: 'Add product' }).click();
  await page.getByRole('dialog').waitFor();
  await page.getByRole('button', { name: 'Download' }).click();
  await page.waitForTimeout(400);
  await page.screenshot({ path: join(outDir, '4-dialog-with-warning.png') });
  const onTop = await page.evaluate(() => {
    const toastBox = document.querySelector('.orvane-toast').getBoundingClientRect();
    const hit = document.elementFromPoint(toastBox.left + toastBox.width / 2, toastBox.top + toastBox.height / 2);
    return hit.closest('.orvane-toast') !== null;
  });
  check('a toast raised from the dialog shows above it', onTop);

  await page.getByRole('button', { name: 'Select Path' }).click();
  await page.getByText('/home/user/Music/Orvane').waitFor();
  await page.waitForTimeout(3500);
  await page.screenshot({ path: join(outDir, '5-dialog-with-folder.png') });

  // The busy backdrop shares the toasts' stacking index but comes later in the document.
  await page.keyboard.press('Escape');
  await page.getByRole('dialog').waitFor({ state: 'detached' });
  await codeField.fill('nothing here');
  await page.getByRole('button', { name: 'Add product' }).click();
  await page.locator('.orvane-toast').first().waitFor();
  await codeField.fill('SLOW');
  await page.getByRole('button', { name: 'Add product' }).click();
  await page.waitForTimeout(500);
  await page.screenshot({ path: join(outDir, '6-busy.png') });
  const covered = await page.evaluate(() => {
    const box = document.querySelector('.orvane-toast').getBoundingClientRect();
    const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
    return hit.classList.contains('MuiBackdrop-root') || hit.closest('.MuiBackdrop-root') !== null;
  });
  check('the busy backdrop covers the toasts', covered);

  await page.setViewportSize({ width: 700, height: 600 });
  const narrow = await page.evaluate(() => ({
    card: document.querySelector('[data-testid=left-pane]').parentElement.getBoundingClientRect().width,
    scrollWidth: document.documentElement.scrollWidth,
  }));
  check('a narrow window keeps the layout at 900px and scrolls sideways', narrow.card === 900 && narrow.scrollWidth >= 900, JSON.stringify(narrow));

  check('nothing was fetched from another origin', foreign.length === 0, foreign.join(', '));

  // Without a usable animation the splash is the dark backdrop alone, on the same schedule.
  const animation = readFileSync(join(distDir, 'Orvane_Logo_Anim_1.0.riv'));
  const renamed = Buffer.from(animation.toString('latin1').replace('State Machine 1', 'State Machine 9'), 'latin1');
  const breakages = [
    ['the animation file is missing', '**/Orvane_Logo_Anim_1.0.riv', { status: 404 }],
    ['the player module is missing', '**/*.wasm', { status: 404 }],
    ['the file has no "State Machine 1"', '**/Orvane_Logo_Anim_1.0.riv', { status: 200, body: renamed }],
  ];
  for (const [what, pattern, answer] of breakages) {
    const broken = await browser.newPage({ viewport: { width: 1000, height: 600 } });
    await broken.addInitScript(fakeBridge, { library, cover });
    await broken.addInitScript(recordTimeline);
    await broken.route(pattern, (route) => route.fulfill(answer));
    await broken.goto(origin);
    // A pointer over the box asks the player to play; that must not bring anything up either.
    await broken.getByTestId('splash').waitFor();
    await broken.mouse.move(500, 300);
    await checkSchedule(broken, `when ${what}`);
    const drawn = await broken.evaluate(() => window.__timeline.frames.size);
    check(`when ${what} the splash stays empty`, drawn === 0, `${drawn} frames drawn`);
    await broken.close();
  }
} finally {
  await browser.close();
  server.close();
  rmSync(distDir, { recursive: true, force: true });
}
if (failures.length > 0) {
  console.error(`${failures.length} browser check(s) failed`);
  process.exit(1);
}
console.log(`Screenshots in ${outDir}`);
