// The window belongs to our page alone: no other document gets into it or
// reaches the bridge, the page runs under its content policy, and a dialog's
// action runs once per click with what the user saw.
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import http from 'node:http';
import { execFile, spawn } from 'node:child_process';
import { promisify } from 'node:util';
import os from 'node:os';
import { once } from 'node:events';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { DrivenApp, waitFor, WINDOW_TITLE } from '../lib/harness.mjs';
import { policyViolations } from '../lib/policy.mjs';
import { waitForWindow } from '../lib/x11.mjs';
import { by, StorePage } from '../lib/store_page.mjs';

const xdotool = (...args) => promisify(execFile)('xdotool', args);

const PAGE_URL = 'orvane://localhost/index.html';

// A foreign site on loopback. Its page, should it ever run in the window,
// asks the bridge for the library and reports whatever it got back.
async function startForeignSite() {
  const requests = [];
  const server = http.createServer((request, response) => {
    requests.push(request.url);
    if (request.url.startsWith('/report')) {
      response.writeHead(204, { 'Access-Control-Allow-Origin': '*' }).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': 'text/html', 'Access-Control-Allow-Origin': '*' });
    response.end(`<!doctype html><title>foreign</title><script>
      const report = (what) => fetch('/report?' + encodeURIComponent(JSON.stringify(what)));
      fetch('orvane://localhost/__native/call', { method: 'POST', headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ id: 'foreign:1', name: 'get_library', args: {} }) }).then(
        async (response) => report({ status: response.status, text: await response.text() }),
        (error) => report({ refused: String(error && error.message || error) }));
    </script>`);
  });
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  const url = `http://127.0.0.1:${server.address().port}`;
  return {
    url,
    requests,
    async stop() {
      server.closeAllConnections();
      server.close();
      await once(server, 'close');
    },
  };
}

describe('the window keeps to its own page', () => {
  let app;
  let page;
  let site;
  before(async () => {
    site = await startForeignSite();
    app = await DrivenApp.start();
    page = new StorePage(app);
    await app.withArtifacts('start', () => page.ready());
  });
  after(async () => {
    await app?.stop();
    await site?.stop();
  });

  const test = (name, body) => it(name, () => app.withArtifacts(name, body));

  test('the page and its splash frame run under the content policy without a violation', async () => {
    await waitFor(async () => app.evaluate('return document.querySelectorAll("iframe").length === 0;'), {
      what: 'the splash frame to be removed',
    });
    assert.deepEqual(policyViolations(app), []);
  });

  // Each way a script could send the window elsewhere; none may load. Then a
  // link the user clicks, which goes to the default browser. Navigations of
  // the window are decided in order, so once the click has reached the
  // browser every earlier attempt has been decided too.
  test('navigations away from the page load nothing, and a foreign page gets no command', async () => {
    const foreign = `${site.url}/foreign.html`;
    await app.evaluate(`location.href = arguments[0];`, `${foreign}?script`);
    await app.evaluate(`location.href = 'file:///etc/hostname';`);
    await app.evaluate(`location.href = 'data:text/html,<p>x</p>';`);
    await app.evaluate(`window.open(arguments[0]);`, `${foreign}?window`);
    await app.evaluate(`
      const link = document.createElement('a');
      link.id = 'e2e-same-window-link';
      link.href = arguments[0];
      link.textContent = 'foreign';
      link.style = 'position:fixed;top:300px;left:500px;z-index:99999;padding:8px;background:#fff';
      document.body.append(link);`, `${foreign}?clicked`);
    await page.click("//a[@id='e2e-same-window-link']");
    await waitFor(async () => (await app.sandbox.opened()).includes(`${foreign}?clicked`), {
      what: 'the clicked address to reach the default browser',
    });

    assert.equal(await app.client.getUrl(), PAGE_URL);
    assert.equal(await app.evaluate('return !!window.__e2e && !!window.orvane;'), true, 'the same document stays');
    await app.evaluate('document.getElementById("e2e-same-window-link").remove();');
    // Had the foreign page run, its report of the bridge's answer would be here.
    assert.deepEqual(site.requests, [], 'the window fetched nothing from the foreign site');
    assert.deepEqual(await app.sandbox.opened(), [`${foreign}?clicked`], 'only the click went to the browser');
    assert.deepEqual(await app.invoke('get_library'), { ok: true, value: '{}' }, 'the page itself is answered');
  });

  // A real drag through the window system, from a small drag source window
  // beside the app, with the pointer held down as a user does it.
  const dragSource = path.join(path.dirname(process.env.ORVANE_APP ?? '.'), 'tools/x11/orvane-x11-drag-source');
  test('a file dropped onto the window is refused and loads nothing', async () => {
    // Built with the tests: a missing tool fails here rather than skipping the check.
    await fs.access(dragSource);
    const dropped = path.join(app.sandbox.home, 'dropped.html');
    await fs.writeFile(dropped, '<!doctype html><title>dropped</title><p>dropped</p>');
    const source = spawn(dragSource, [`file://${dropped}`, '1100', '650'], {
      env: app.sandbox.env(),
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let said = '';
    source.stdout.setEncoding('utf8');
    source.stdout.on('data', (chunk) => {
      said += chunk;
    });
    try {
      await waitFor(() => said.includes('ready'), { what: 'the drag source' });
      await waitForWindow('Orvane drag source');
      const target = await app.client.getWindowRect();
      const [toX, toY] = [String(target.x + 500), String(target.y + 300)];
      await xdotool('mousemove', '--sync', '1140', '680');
      await xdotool('mousedown', '1');
      for (const [x, y] of [['1150', '690'], ['1100', '600'], ['800', '450'], [toX, toY]]) {
        await xdotool('mousemove', '--sync', x, y);
      }
      await xdotool('mouseup', '1');
      // The source hears how the drag ended once the target has answered.
      await waitFor(() => /dropped|refused/.test(said), { what: 'the end of the drag' });
      assert.match(said, /refused/);
      assert.equal(await app.client.getUrl(), PAGE_URL);
      assert.equal(await app.evaluate('return !!window.__e2e && !!window.orvane;'), true, 'the same document stays');
    } finally {
      source.kill('SIGTERM');
    }
  });

  test('the page document carries its content policy, and the page cannot reach other hosts', async () => {
    const policy = await app.evaluate(`return (await fetch('/index.html')).headers.get('content-security-policy');`);
    assert.match(policy, /default-src 'none'/);
    assert.match(policy, /script-src 'self' 'wasm-unsafe-eval'/);
    assert.match(policy, /img-src 'self' data:/);
    assert.match(policy, new RegExp(`connect-src 'self' http://127\\.0\\.0\\.1:${process.env.ORVANE_SIM_PORT}(;|$)`));

    const blocked = await app.evaluate(`
      const violations = [];
      window.__e2eViolations = violations;
      document.addEventListener('securitypolicyviolation', (event) => violations.push(event.violatedDirective));
      const [site] = arguments;
      const fetched = await fetch(site + '/report?fetch').then(() => 'fetched', () => 'refused');
      const image = await new Promise((resolve) => {
        const img = new Image();
        img.onload = () => resolve('loaded');
        img.onerror = () => resolve('refused');
        img.src = site + '/report?image';
      });
      const frame = document.createElement('iframe');
      frame.id = 'e2e-frame';
      frame.src = site + '/foreign.html?frame';
      document.body.append(frame);
      let evaluated = 'refused';
      try { eval('evaluated = "evaluated"'); } catch {}
      return { fetched, image, evaluated };`, site.url);
    assert.deepEqual(blocked, { fetched: 'refused', image: 'refused', evaluated: 'refused' });
    const expected = ['connect-src', 'frame-src', 'img-src', 'script-src'];
    await waitFor(
      async () => {
        const seen = await app.evaluate('return [...new Set(window.__e2eViolations)].sort();');
        return expected.every((directive) => seen.includes(directive));
      },
      { what: `violations of ${expected.join(', ')}` },
    );
    await app.evaluate('document.getElementById("e2e-frame").remove();');
    // The same refusals reach the app's output, where the check above reads them.
    await waitFor(async () => policyViolations(app).length > 0, { what: 'the refusals in the app output' });
    assert.deepEqual(site.requests, [], 'nothing reached the foreign site');
  });
});

describe('a dialog acts once per click', () => {
  let app;
  let page;
  let folder;
  before(async () => {
    // One installed product whose folder holds a file, recorded directly.
    const sandboxRoot = await fs.mkdtemp(path.join(os.tmpdir(), 'orvane-e2e-folder-'));
    folder = path.join(sandboxRoot, 'Night Drums');
    await fs.mkdir(folder, { recursive: true });
    await fs.writeFile(path.join(folder, 'Kick.wav'), 'kick');
    const record = {
      install_path: folder,
      product_name: 'Night Drums',
      product_key: 'night-drums',
      image_path: '',
      tag: 'sdk',
      size: '0.00 MB',
      specs: '',
      description: '',
      release_date: '2024-01-01',
    };
    app = await DrivenApp.start({
      config: JSON.stringify({ product_library: { 'night-drums': record } }, null, 2),
    });
    page = new StorePage(app);
    await app.withArtifacts('start', () => page.ready());
  });
  after(async () => {
    await app?.stop();
    if (folder) await fs.rm(path.dirname(folder), { recursive: true, force: true });
  });

  it('a double click on "Delete" with the folder box cleared keeps the folder', () =>
    app.withArtifacts('double click on Delete', async () => {
      const dialog = by.dialog('Remove Installation');
      await page.click(by.productCard('Night Drums'));
      await page.click(by.button('Remove installation'));
      await page.waitForShown(dialog);
      await page.click(`${dialog}${by.text('Delete the referenced Folder')}`);
      await waitFor(async () => (await page.checkboxChecked(dialog)) === false, { what: 'the box to be cleared' });
      await page.markDocument();
      const remove = await page.waitForClickable(`${dialog}${by.button('Delete')}`);
      await doubleClick(remove);
      await page.waitForReload();
      await page.waitForShown(by.input('Product code'));
      assert.equal(await page.isShown(by.productCard('Night Drums')), false);
      assert.deepEqual(JSON.parse(await fs.readFile(app.sandbox.configPath, 'utf8')).product_library, {});
      assert.deepEqual(await fs.readdir(folder), ['Kick.wav'], 'the folder is still on disk');
    }));

  // A user's double click, through the window system: two presses of the
  // left button at the element's centre, as close together as a person's.
  // (The driver's own pointer actions wait for the page to settle between
  // presses, by which time the dialog has long faded out.)
  async function doubleClick(element) {
    const { x, y } = await app.client.executeScript(
      `const rect = arguments[0].getBoundingClientRect();
       return { x: Math.round(rect.left + rect.width / 2), y: Math.round(rect.top + rect.height / 2) };`,
      [{ 'element-6066-11e4-a52e-4f735466cecf': element }],
    );
    const window = await waitForWindow(WINDOW_TITLE);
    await xdotool('mousemove', '--window', window, '--sync', String(x), String(y));
    await xdotool('click', '--repeat', '2', '--delay', '80', '1');
  }
});
