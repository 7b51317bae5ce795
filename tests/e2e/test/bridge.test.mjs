// The page, the scheme and the bridge of the real app, driven through
// WebKitWebDriver.
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import { after, before, describe, it } from 'node:test';
import { DrivenApp, waitFor, WINDOW_TITLE } from '../lib/harness.mjs';
import { sendToWindow, visibleWindows, waitForFocusedWindow, waitForNoWindow } from '../lib/x11.mjs';

describe('the app window and its bridge', () => {
  let app;
  before(async () => {
    app = await DrivenApp.start();
  });
  after(async () => {
    await app?.stop();
  });

  const test = (name, body) => it(name, () => app.withArtifacts(name, body));

  test('loads the page from the private scheme as a secure context', async () => {
    assert.equal(await app.client.getUrl(), 'orvane://localhost/index.html');
    const page = await app.evaluate(`return {
      protocol: location.protocol,
      secure: window.isSecureContext,
      uuid: crypto.randomUUID(),
      rendered: document.getElementById('root')?.childElementCount ?? 0,
      fontsLoaded: document.fonts.status,
    };`);
    assert.equal(page.protocol, 'orvane:');
    assert.equal(page.secure, true);
    assert.match(page.uuid, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    assert.ok(page.rendered > 0, 'the page rendered into #root');
  });

  test('serves each asset with its type and answers unknown paths with the page document', async () => {
    const answers = await app.evaluate(`
      const scripts = [...document.querySelectorAll('script[src]')].map((s) => new URL(s.src).pathname);
      const styles = [...document.querySelectorAll('link[rel=stylesheet]')].map((l) => new URL(l.href).pathname);
      const get = async (path) => {
        const response = await fetch(path);
        return { path, status: response.status, type: response.headers.get('content-type'), text: await response.text() };
      };
      const paths = [...scripts, ...styles, '/index.html', '/', '/no/such/file.js', '/assets/missing', '/settings',
        '/Orvane_Logo_Anim_1.0.riv'];
      return Promise.all(paths.map(get));`);
    const byPath = Object.fromEntries(answers.map((answer) => [answer.path, answer]));
    const page = byPath['/index.html'];
    assert.equal(page.status, 200);
    assert.match(page.type, /^text\/html/);
    for (const path of ['/', '/no/such/file.js', '/assets/missing', '/settings']) {
      assert.equal(byPath[path].text, page.text, `${path} answers with the page document`);
      assert.match(byPath[path].type, /^text\/html/, path);
    }
    const script = answers.find((answer) => answer.path.endsWith('.js') && answer.path.startsWith('/assets/'));
    assert.ok(script, 'the page loads a script bundle from /assets/');
    assert.match(script.type, /^text\/javascript/);
    assert.notEqual(script.text, page.text);
    const style = answers.find((answer) => answer.path.endsWith('.css'));
    assert.match(style.type, /^text\/css/);
    assert.equal(byPath['/Orvane_Logo_Anim_1.0.riv'].status, 200);
    assert.ok(byPath['/Orvane_Logo_Anim_1.0.riv'].text.startsWith('RIVE'));
  });

  // The engine keeps the shown image decoded for as long as it is shown: the
  // full 1235 × 1209 image would hold 6 MB for a mark about 60 pixels high.
  test('the shop logo is shown from the smallest drawing that is sharp at its size', async () => {
    const logo = await waitFor(
      async () =>
        app.evaluate(`
          const image = document.querySelector('a[aria-label^="Orvane shop"] img');
          if (!image || !image.complete || !image.currentSrc) return null;
          const drawn = new Image();
          drawn.src = image.currentSrc;
          await drawn.decode();
          return { src: new URL(image.currentSrc).pathname, drawnHeight: drawn.naturalHeight,
                   neededHeight: image.getBoundingClientRect().height * devicePixelRatio };`),
      { what: 'the shop logo to be shown' },
    );
    assert.match(logo.src, /^\/assets\/OrvaneLogo256-[^/]+\.png$/, 'a window 600 pixels high needs the smallest drawing');
    assert.ok(logo.drawnHeight >= logo.neededHeight, `${logo.drawnHeight} pixels drawn for ${logo.neededHeight} shown`);
  });

  // The app's web process runs without the script engine's compilers, and
  // WebAssembly's vector instructions, which the player's fast module uses, go
  // with them: the splash must play the logo all the same. The frame's own
  // document is looked at, since in the page it lives only until the fade ends.
  test('the splash frame plays the logo animation in the app\'s web process', async () => {
    const logged = app.output.text.length;
    await app.client.navigateTo('orvane://localhost/splash.html');
    try {
      await waitFor(
        async () =>
          app.evaluate(`
            const canvas = document.querySelector('canvas');
            if (!canvas?.width) return false;
            const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
            for (let alpha = 3; alpha < pixels.length; alpha += 4) if (pixels[alpha]) return true;
            return false;`),
        { what: 'the logo drawn in the splash frame' },
      );
      assert.doesNotMatch(app.output.text.slice(logged), /did not load|did not start|Failed to load WASM/);
    } finally {
      await app.client.navigateTo('orvane://localhost/index.html');
      await app.waitForPage();
    }
  });

  test('get_library answers with the library text', async () => {
    const reply = await app.invoke('get_library');
    assert.deepEqual(reply, { ok: true, value: '{}' });
  });

  test('unknown command names, even one letter off, are rejected', async () => {
    for (const name of ['get_libary', 'get_librarY', 'delete_installations', 'frobnicate']) {
      const reply = await app.invoke(name);
      assert.equal(reply.ok, false, name);
      assert.equal(reply.message, `unknown command "${name}"`);
    }
  });

  test('a refused shell operation and a refused address are rejected with no effect', async () => {
    const save = await app.invoke('dialog:save', { defaultPath: '/tmp/x' });
    assert.deepEqual(save, { ok: false, message: '"dialog:save" is not allowed in the window "main"' });

    for (const url of ['file:///etc/passwd', 'javascript:alert(1)', 'ftp://example.com/x', 'https://']) {
      const reply = await app.invoke('opener:open_url', { url });
      assert.equal(reply.ok, false, url);
      assert.match(reply.message, /is not allowed to be opened/);
    }
    assert.equal(await app.client.getUrl(), 'orvane://localhost/index.html');

    // The same channel does open an allowed address; once it has arrived, the
    // refused ones, asked for before it, have had their chance to arrive too.
    const allowed = await app.invoke('opener:open_url', { url: 'https://shop.example/kits' });
    assert.deepEqual(allowed, { ok: true, value: null });
    await waitForOpened(app, 'https://shop.example/kits');
    assert.deepEqual(await app.sandbox.opened(), ['https://shop.example/kits'], 'only the allowed address was opened');
  });

  test('target=_blank web links go to the default application and the page stays', async () => {
    await app.evaluate(`
      const link = document.createElement('a');
      link.id = 'e2e-link';
      link.href = 'https://vendor.example/eula';
      link.target = '_blank';
      link.textContent = 'EULA';
      link.style = 'position:fixed;top:300px;left:500px;z-index:99999;padding:8px;background:#fff';
      document.body.append(link);`);
    const link = await app.client.findElement('css selector', '#e2e-link');
    await app.client.elementClick(link['element-6066-11e4-a52e-4f735466cecf']);
    await waitForOpened(app, 'https://vendor.example/eula');
    assert.equal(await app.client.getUrl(), 'orvane://localhost/index.html');
  });

  test('10,000 events from a worker thread, or the main thread, reach a listener in order before the reply', async () => {
    // From the main thread the reply is ready while the events still wait
    // for their flush: only the shared queue keeps them ahead of it.
    for (const from of ['worker', 'main']) {
      const result = await app.evaluate(
        `const received = [];
         const unlisten = await window.orvane.listen('e2e-tick', (payload) => received.push(payload.n));
         await window.orvane.invoke('test:emit_events', { event: 'e2e-tick', count: 10000, from: arguments[0] });
         const atReply = received.length;
         await unlisten();
         let inOrder = true;
         received.forEach((n, i) => { if (n !== i) inOrder = false; });
         return { atReply, total: received.length, inOrder };`,
        from,
      );
      assert.deepEqual(result, { atReply: 10000, total: 10000, inOrder: true }, from);
    }
  });

  test('an unsubscribed listener gets no further events', async () => {
    const result = await app.evaluate(`
      const received = [];
      const unlisten = await window.orvane.listen('e2e-once', () => received.push(1));
      await window.orvane.invoke('test:emit_events', { event: 'e2e-once', count: 3 });
      await unlisten();
      await window.orvane.invoke('test:emit_events', { event: 'e2e-once', count: 3 });
      return received.length;`);
    assert.equal(result, 3);
  });

  test('the folder picker answers with the path, or null when cancelled', async () => {
    assert.deepEqual(await app.invoke('test:set_next_folder', { path: '/tmp/Kits' }), { ok: true, value: null });
    assert.deepEqual(await app.invoke('dialog:open', { directory: true, multiple: false }), {
      ok: true,
      value: '/tmp/Kits',
    });
    await app.invoke('test:set_next_folder', { path: null });
    assert.deepEqual(await app.invoke('dialog:open', { directory: true, multiple: false }), { ok: true, value: null });
  });

  // The one check of the real dialog; every other test sets its answer. The
  // dialog is driven only once it is mapped and holds the focus, and only the
  // dialog this call opened: the previous one may still be on its way out.
  test('the real folder picker answers with the folder typed into it, and null when cancelled', async () => {
    const target = `${app.sandbox.root}/Picked Folder`;
    await fs.mkdir(target, { recursive: true });
    const title = 'Choose the install folder';
    const options = { directory: true, multiple: false, title, defaultPath: app.sandbox.root };

    const answerTyped = async (keys) => {
      const before = await visibleWindows(title);
      const answer = app.invoke('dialog:open', options);
      const dialog = () => waitForFocusedWindow(title, { excluding: before, what: `the dialog "${title}"` });
      await sendToWindow(dialog, keys);
      return answer;
    };

    // The location entry takes the path; its trailing slash enters the folder,
    // so the entry's inline completion has nothing left to add, and Return
    // chooses the folder the entry is in.
    const typed = await answerTyped([
      ['key', '--clearmodifiers', 'ctrl+l'],
      ['type', '--delay', '10', `${target}/`],
      ['key', 'Return'],
    ]);
    assert.deepEqual(typed, { ok: true, value: target });
    await waitForNoWindow(title);

    assert.deepEqual(await answerTyped([['key', 'Escape']]), { ok: true, value: null });
    await waitForNoWindow(title);
  });

  test('open_folder hands the folder to the default application', async () => {
    assert.deepEqual(await app.invoke('open_folder', { path: app.sandbox.home }), { ok: true, value: null });
    // A handler that takes %u gets local folders as plain paths.
    await waitForOpened(app, app.sandbox.home);
    // The settings the app gives its own web engine stay with it: a browser
    // built on the same engine would otherwise run without its compilers.
    const environments = await app.sandbox.openedEnvironments();
    assert.ok(environments.length > 0 && environments.every((names) => names.includes('HOME')), 'environments recorded');
    for (const names of environments) {
      assert.deepEqual(names.filter((name) => ['JSC_useJIT', 'GLIBC_TUNABLES'].includes(name)), []);
    }
  });

  test('window queries describe the configured window', async () => {
    assert.deepEqual(await app.invoke('window:title'), { ok: true, value: WINDOW_TITLE });
    assert.deepEqual(await app.invoke('window:inner_size'), { ok: true, value: { width: 1000, height: 600 } });
    assert.deepEqual(await app.invoke('window:is_resizable'), { ok: true, value: true });
    assert.deepEqual(await app.invoke('app:identifier'), { ok: true, value: 'com.storeInstaller.dev' });
    // The document's title names the page for screen readers, like the window's.
    assert.equal(await app.client.getTitle(), WINDOW_TITLE);
  });
});

async function waitForOpened(app, expected) {
  await waitFor(async () => (await app.sandbox.opened()).includes(expected), {
    what: `the default application to be asked to open ${expected}`,
  });
}
