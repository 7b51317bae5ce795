// Start-up with the real binary: config.json is created before the window
// exists, and a broken one stops the program before any window is shown.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs/promises';
import { describe, it } from 'node:test';
import { launchApp, Sandbox, sleep, WINDOW_TITLE } from '../lib/harness.mjs';
import { visibleWindows, waitForWindow } from '../lib/x11.mjs';

const isRoot = process.getuid?.() === 0;

async function withSandbox(options, body) {
  const sandbox = await Sandbox.create(options);
  try {
    return await body(sandbox);
  } finally {
    await sandbox.remove();
  }
}

describe('start-up', () => {
  it('a first start creates config.json with an empty library before the window appears', () =>
    withSandbox({}, async (sandbox) => {
      await assert.rejects(fs.access(sandbox.configPath));
      const app = launchApp(sandbox);
      try {
        // The file is read right after this app's window is first seen: it
        // must already be complete then.
        await waitForWindow(WINDOW_TITLE, { pid: app.child.pid });
        const configAtWindow = await fs.readFile(sandbox.configPath, 'utf8').catch(() => null);
        assert.equal(configAtWindow, '{"product_library":{}}', app.output.text);
      } finally {
        app.child.kill('SIGTERM');
        await app.exited;
      }
    }));

  const broken = [
    { name: 'text that is not JSON', config: 'not json at all', message: /^Failed to parse JSON from file/ },
    { name: 'an empty file', config: '', message: /^Failed to parse JSON from file/ },
    {
      name: 'a folder where the file should be',
      prepare: (sandbox) => fs.mkdir(sandbox.configPath),
      message: /^Failed to parse JSON from file/,
    },
    {
      name: 'a file that cannot be opened for reading',
      skip: isRoot && 'root reads any file',
      prepare: async (sandbox) => {
        await fs.writeFile(sandbox.configPath, '{"product_library":{}}');
        await fs.chmod(sandbox.configPath, 0);
      },
      message: /^Failed to open config file/,
    },
  ];
  for (const c of broken) {
    it(`a start with ${c.name} stops with the store's message and shows no window`, { skip: c.skip }, () =>
      withSandbox({ config: c.config }, async (sandbox) => {
        await c.prepare?.(sandbox);
        const app = launchApp(sandbox);
        // Every window this process maps is recorded until it has exited.
        const windows = new Set();
        let running = true;
        const watching = (async () => {
          while (running) {
            for (const id of await visibleWindows(WINDOW_TITLE, { pid: app.child.pid })) windows.add(id);
            await sleep(25);
          }
        })();
        const { code } = await app.exited;
        running = false;
        await watching;
        assert.equal(code, 1, app.output.text);
        assert.match(app.output.text.trim(), c.message);
        assert.equal(app.output.text.trim().split('\n').length, 1, 'only the store message is printed');
        assert.deepEqual([...windows], [], 'no window was shown');
      }));
  }

  it('without a window system the store is still created first, then the shell reports its failure', () =>
    withSandbox({}, async (sandbox) => {
      const env = { ...sandbox.env(), DISPLAY: '' };
      delete env.WAYLAND_DISPLAY;
      const result = spawnSync(sandbox.binary, [], { env, encoding: 'utf8' });
      assert.equal(result.status, 1, result.stderr);
      assert.match(result.stderr, /^error while running the application: cannot open the display\n$/);
      assert.equal(await fs.readFile(sandbox.configPath, 'utf8'), '{"product_library":{}}');
    }));

  it('a start with valid JSON but no library starts with an empty library and leaves the file alone', () =>
    withSandbox({ config: '{"something":"else"}' }, async (sandbox) => {
      const app = launchApp(sandbox);
      try {
        await waitForWindow(WINDOW_TITLE, { pid: app.child.pid });
        assert.equal(await fs.readFile(sandbox.configPath, 'utf8'), '{"something":"else"}');
      } finally {
        app.child.kill('SIGTERM');
        await app.exited;
      }
    }));
});
