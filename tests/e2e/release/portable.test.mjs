// The portable archive as a user gets it, unpacked into a temporary folder
// (ORVANE_RELEASE_FOLDER, set by scripts/check-release.sh): it starts from
// there, and it is no automation build: it carries none of the test-only
// operations and WebKitWebDriver cannot drive it.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs/promises';
import { after, before, describe, it } from 'node:test';
import WebDriver from 'webdriver';
import {
  APP_BROWSER_NAME,
  endProcessesOf,
  freePort,
  launchApp,
  requiredEnv,
  Sandbox,
  waitForDriver,
  WINDOW_TITLE,
} from '../lib/harness.mjs';
import { waitForWindow } from '../lib/x11.mjs';

const folder = requiredEnv('ORVANE_RELEASE_FOLDER');

describe('the unpacked portable archive', () => {
  let sandbox;
  before(async () => {
    sandbox = await Sandbox.create({ appDir: folder });
  });
  after(async () => {
    await endProcessesOf(sandbox.binary);
    await sandbox?.remove();
  });

  it('holds no automation: no test-only operation, no automation hook, no --automation', async () => {
    const binary = await fs.readFile(sandbox.binary);
    for (const text of [
      'test:set_next_folder',
      'test:emit_events',
      '--automation',
      'webkit_web_context_set_automation_allowed',
      APP_BROWSER_NAME,
    ])
      assert.equal(binary.indexOf(text), -1, `the executable contains "${text}"`);
  });

  it('writes config.json beside itself and maps its window', async () => {
    await assert.rejects(fs.access(sandbox.configPath), 'a fresh archive holds no library');
    const app = launchApp(sandbox);
    try {
      await waitForWindow(WINDOW_TITLE, { pid: app.child.pid });
      assert.equal(await fs.readFile(sandbox.configPath, 'utf8'), '{"product_library":{}}', app.output.text);
    } finally {
      app.child.kill('SIGTERM');
      await app.exited;
    }
  });

  it('WebKitWebDriver cannot start a session with it', async () => {
    const port = await freePort();
    const driver = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
      env: sandbox.env(),
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let output = '';
    for (const stream of [driver.stdout, driver.stderr]) stream.on('data', (chunk) => (output += chunk));
    try {
      await waitForDriver(port);
      await assert.rejects(
        WebDriver.newSession({
          hostname: '127.0.0.1',
          port,
          logLevel: 'silent',
          connectionRetryCount: 0,
          capabilities: {
            browserName: APP_BROWSER_NAME,
            'wdio:enforceWebDriverClassic': true,
            'webkitgtk:browserOptions': { binary: sandbox.binary, args: ['--automation'] },
          },
        }),
        (error) => {
          assert.match(String(error?.message ?? error), /capabilities|session not created/i, output);
          return true;
        },
      );
    } finally {
      driver.kill('SIGTERM');
      if (driver.exitCode === null && driver.signalCode === null) await once(driver, 'exit');
      // The driver may have started the app before giving up on it.
      await endProcessesOf(sandbox.binary);
    }
  });
});
