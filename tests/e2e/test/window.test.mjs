// The window as the desktop sees it: a notification when a download ends
// while the window is not focused (the desktop's notification service played
// by a stand-in on a private session bus), a click on it raising the window,
// and a smallest size the layout fits in.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { DrivenApp, exists, startVendorSim, waitFor } from '../lib/harness.mjs';
import { by, StorePage } from '../lib/store_page.mjs';
import { visibleWindows } from '../lib/x11.mjs';

const simBuilt = Boolean(process.env.ORVANE_VENDOR_SIM);
const standin = path.join(path.dirname(process.env.ORVANE_APP ?? ''), 'tests/e2e/orvane-notification-standin');

// A child whose output is kept as lines.
function started(command, args, env) {
  const child = spawn(command, args, { env, stdio: ['pipe', 'pipe', 'pipe'] });
  const lines = [];
  let rest = '';
  child.stdout.setEncoding('utf8');
  child.stdout.on('data', (chunk) => {
    rest += chunk;
    const parts = rest.split('\n');
    rest = parts.pop();
    lines.push(...parts);
  });
  child.stderr.setEncoding('utf8');
  child.stderr.on('data', (chunk) => lines.push(`stderr: ${chunk}`));
  return { child, lines };
}

async function stopped({ child }) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  child.kill('SIGTERM');
  await once(child, 'exit');
}

describe('the window on the desktop', { skip: !simBuilt && 'the vendor simulator is not built' }, () => {
  let sim;
  let bus;
  let server;
  let app;
  let page;
  let scratch;

  const notifications = () =>
    server.lines.filter((line) => line.startsWith('{"actions"') || line.includes('"body"')).map((line) => JSON.parse(line));
  const focused = async () => (await app.invoke('window:is_focused')).value === true;
  const xdotool = (...args) =>
    new Promise((resolve, reject) => {
      const child = spawn('xdotool', args, { stdio: ['ignore', 'pipe', 'pipe'] });
      let out = '';
      child.stdout.on('data', (chunk) => (out += chunk));
      child.on('exit', (code) => (code === 0 ? resolve(out.trim()) : reject(new Error(`xdotool ${args.join(' ')}: ${code}`))));
    });

  before(async () => {
    sim = await startVendorSim();
    scratch = await fs.mkdtemp(path.join(os.tmpdir(), 'orvane-bus-'));
    // A session bus of this test alone, with the stand-in on it.
    bus = started('dbus-daemon', ['--session', '--nofork', '--nopidfile', '--print-address=1'], process.env);
    const address = await waitFor(() => bus.lines[0]?.trim(), { what: 'the private session bus' });
    const env = { ...process.env, DBUS_SESSION_BUS_ADDRESS: address };
    assert.ok(await exists(standin), `the stand-in is built at ${standin}`);
    server = started(standin, [], env);
    await waitFor(() => server.lines.includes('ready'), { what: 'the notification stand-in' });
    app = await DrivenApp.start({ env: { DBUS_SESSION_BUS_ADDRESS: address } });
    page = new StorePage(app);
    await app.withArtifacts('start', () => page.ready());
  });
  after(async () => {
    await app?.stop();
    if (server) await stopped(server);
    if (bus) await stopped(bus);
    await sim?.stop();
    if (scratch) await fs.rm(scratch, { recursive: true, force: true });
  });

  const step = (name, body) =>
    it(name, () => app.withArtifacts(name, body, async () => ({ 'notification-server.log': server.lines.join('\n') })));

  step('a download that ends while the window is focused gets its toast and no notification', async () => {
    const [window] = await visibleWindows('Orvane Store');
    await waitFor(async () => {
      if (await focused()) return true;
      await xdotool('windowfocus', window).catch(() => {});
      return false;
    }, { what: 'the window to be focused' });
    const since = await page.mark();
    await page.install('HARBOR-DRUMS', 'Harbor Drums', path.join(app.sandbox.home, 'First'));
    await page.waitForToast('Downloaded Harbor Drums', { since });
    // The answer to the page's request has come back once the toast's
    // request was made; asking the window again settles the order.
    assert.equal(await focused(), true);
    assert.deepEqual(notifications(), []);
  });

  step('a download that ends while the window is not focused is told by the desktop, and a click raises the window', async () => {
    const folder = path.join(app.sandbox.home, 'Second');
    await page.lookUp('GLASS-PADS', 'Glass Pads');
    await page.selectPath('Glass Pads', folder);
    const since = await page.mark();
    // The keyboard focus goes to the root window: the app's window is no
    // longer the active one.
    const root = await xdotool('search', '--maxdepth', '0', '--name', '');
    await waitFor(async () => {
      if (!(await focused())) return true;
      await xdotool('windowfocus', root.split('\n')[0]).catch(() => {});
      return false;
    }, { what: 'the window to lose the focus' });
    await page.click(by.button('Download'));
    await page.waitForToast('Downloaded Glass Pads', { since });
    const [shown] = await waitFor(() => (notifications().length ? notifications() : null), {
      what: 'a desktop notification',
    });
    assert.equal(shown.summary, 'Orvane Store');
    assert.equal(shown.body, 'Downloaded Glass Pads');
    assert.ok(shown.actions.includes('default'), 'a click on it is an action');
    server.child.stdin.write(`click ${shown.id}\n`);
    await waitFor(focused, { what: 'the window to be raised and focused' });
  });

  step('an idle window keeps nothing moving once the look-ups and downloads are over', async () => {
    // A hidden element that still animates keeps the web process drawing for
    // as long as the app is open; every animation must come to an end.
    const running = () =>
      app.client.executeScript(
        `return document.getAnimations().filter((a) => a.playState === 'running')
           .map((a) => (a.effect?.target?.className || a.effect?.target?.tagName || '?') + ' ' + (a.animationName ?? ''));`,
        [],
      );
    await waitFor(async () => (await running()).length === 0, { what: 'every animation of the idle page to end' }).catch(
      async (error) => {
        throw new Error(`${error.message}; still running: ${JSON.stringify(await running())}`);
      },
    );
  });

  step('the window cannot be made smaller than the layout', async () => {
    const sizeBecomes = (width, height) =>
      waitFor(
        async () => {
          const size = (await app.invoke('window:outer_size')).value;
          return size?.width === width && size?.height === height ? size : null;
        },
        { what: `the window at ${width} × ${height}` },
      );
    // The driver can resize the window, so what follows is the window's limit.
    await app.client.setWindowRect(null, null, 1100, 700);
    await sizeBecomes(1100, 700);
    await app.client.setWindowRect(null, null, 300, 200);
    await sizeBecomes(900, 480);
    const rect = await app.client.getWindowRect();
    assert.ok(rect.width >= 900 && rect.height >= 480, `the window rect: ${JSON.stringify(rect)}`);
    // The layout fits: nothing needs sideways scrolling.
    const overflow = await app.client.executeScript('return document.documentElement.scrollWidth - window.innerWidth;', []);
    assert.ok(overflow <= 0, `sideways overflow of ${overflow} px`);
  });
});
