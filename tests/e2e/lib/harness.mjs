// Reusable end-to-end harness: a private sandbox per app (its own folder for
// the binary and config.json, its own HOME and XDG folders), the vendor
// simulator, WebKitWebDriver driving the real app, and artifacts (screenshot,
// app output) saved when a test fails.
//
// Environment (set by run.sh): DISPLAY (an Xvfb server), ORVANE_APP (the built
// storeinstaller), ORVANE_VENDOR_SIM (the simulator, optional), ORVANE_SIM_PORT
// (the port the app was built to reach it on), ORVANE_E2E_ARTIFACTS (folder for
// failure artifacts).
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs/promises';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import WebDriver from 'webdriver';

export const APP_BROWSER_NAME = 'OrvaneStore';
export const WINDOW_TITLE = 'Orvane Store';

export function requiredEnv(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set; run the suite through tests/e2e/run.sh`);
  return value;
}

export function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

export async function freePort() {
  const server = net.createServer();
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  const { port } = server.address();
  server.close();
  await once(server, 'close');
  return port;
}

// Polls `check` until it answers something truthy and returns that. The
// limit only ends a check that would otherwise hang: it is generous, since a
// loaded machine may be slow but must never make a check fail.
export const PATIENCE_MS = 60000;

export async function waitFor(check, { timeoutMs = PATIENCE_MS, intervalMs = 50, what = 'condition' } = {}) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(intervalMs);
  }
}

// Ids of the running processes of `binary` (an absolute path), whoever started
// them: WebKitWebDriver starts the app itself.
export async function processesOf(binary) {
  const pids = [];
  for (const entry of await fs.readdir('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const exe = await fs.readlink(`/proc/${entry}/exe`).catch(() => null);
    if (exe === binary || exe === `${binary} (deleted)`) pids.push(Number(entry));
  }
  return pids;
}

// Ends every running process of `binary` and waits until they are gone.
export async function endProcessesOf(binary) {
  for (const pid of await processesOf(binary)) {
    try {
      process.kill(pid, 'SIGTERM');
    } catch {
      // Already gone.
    }
  }
  await waitFor(async () => (await processesOf(binary)).length === 0, { what: `${binary} to exit` });
}

// Collects a child's output so it can be saved when a test fails.
class OutputLog {
  constructor() {
    this.text = '';
  }
  attach(child) {
    for (const stream of [child.stdout, child.stderr]) {
      stream?.setEncoding('utf8');
      stream?.on('data', (chunk) => {
        this.text += chunk;
      });
    }
  }
}

// A folder that plays a user's machine for one app: the app binary copied in
// (config.json sits beside it), HOME and XDG folders, and a default handler
// for web, mail and folder addresses that records what it was asked to open.
// With `appDir` the app runs from that folder of its own (an unpacked
// portable archive) instead of a copy; it is left in place at the end.
export class Sandbox {
  // `env`: variables the app's processes get besides the sandbox's own.
  static async create({ config, appDir, env = {} } = {}) {
    const root = await fs.mkdtemp(path.join(os.tmpdir(), 'orvane-e2e-'));
    const sandbox = new Sandbox(root, appDir, env);
    await sandbox.#prepare(config);
    return sandbox;
  }

  constructor(root, appDir, extraEnv = {}) {
    this.root = root;
    this.extraEnv = extraEnv;
    this.ownApp = appDir === undefined;
    this.appDir = appDir ?? path.join(root, 'app');
    this.binary = path.join(this.appDir, 'storeinstaller');
    this.home = path.join(root, 'home');
    this.openedLog = path.join(root, 'opened.txt');
    this.openedEnvironmentLog = path.join(root, 'opened-environment.txt');
  }

  get configPath() {
    return path.join(this.appDir, 'config.json');
  }

  env() {
    return {
      ...process.env,
      HOME: this.home,
      XDG_CONFIG_HOME: path.join(this.home, '.config'),
      XDG_DATA_HOME: path.join(this.home, '.local/share'),
      XDG_CACHE_HOME: path.join(this.home, '.cache'),
      XDG_RUNTIME_DIR: path.join(this.root, 'runtime'),
      DBUS_SESSION_BUS_ADDRESS: 'disabled:',
      GSETTINGS_BACKEND: 'memory',
      WEBKIT_DISABLE_DMABUF_RENDERER: '1',
      ...this.extraEnv,
    };
  }

  async #prepare(config) {
    if (this.ownApp) {
      await fs.mkdir(this.appDir, { recursive: true });
      await fs.copyFile(requiredEnv('ORVANE_APP'), this.binary);
      await fs.chmod(this.binary, 0o755);
    }
    if (config !== undefined) await fs.writeFile(this.configPath, config);
    const env = this.env();
    await fs.mkdir(path.join(env.XDG_DATA_HOME, 'applications'), { recursive: true });
    await fs.mkdir(env.XDG_CONFIG_HOME, { recursive: true });
    await fs.mkdir(env.XDG_CACHE_HOME, { recursive: true });
    await fs.mkdir(env.XDG_RUNTIME_DIR, { recursive: true, mode: 0o700 });
    const recorder = path.join(this.root, 'record-open.sh');
    // Each launch adds the address and, on a line of its own, the names of
    // the variables in the opened program's environment.
    await fs.writeFile(
      recorder,
      `#!/bin/sh\nenv | cut -d= -f1 | tr '\\n' ' ' >> '${this.openedEnvironmentLog}'\n` +
        `echo >> '${this.openedEnvironmentLog}'\nprintf '%s\\n' "$1" >> '${this.openedLog}'\n`,
      { mode: 0o755 },
    );
    await fs.writeFile(
      path.join(env.XDG_DATA_HOME, 'applications', 'orvane-recorder.desktop'),
      `[Desktop Entry]\nType=Application\nName=Recorder\nExec=${recorder} %u\n` +
        'MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;' +
        'x-scheme-handler/tel;inode/directory;\nNoDisplay=true\n',
    );
    const handlers = ['http', 'https', 'mailto', 'tel']
      .map((scheme) => `x-scheme-handler/${scheme}=orvane-recorder.desktop`)
      .concat(['inode/directory=orvane-recorder.desktop']);
    await fs.writeFile(
      path.join(env.XDG_CONFIG_HOME, 'mimeapps.list'),
      `[Default Applications]\n${handlers.join('\n')}\n`,
    );
  }

  // The names of the environment variables each opened program started with,
  // one list per launch, in the order of opened().
  async openedEnvironments() {
    try {
      const lines = (await fs.readFile(this.openedEnvironmentLog, 'utf8')).split('\n').filter(Boolean);
      return lines.map((line) => line.split(' ').filter(Boolean));
    } catch {
      return [];
    }
  }

  // What the default application was asked to open so far.
  async opened() {
    try {
      return (await fs.readFile(this.openedLog, 'utf8')).split('\n').filter(Boolean);
    } catch {
      return [];
    }
  }

  // Ids of the running processes of this sandbox's binary.
  async processes() {
    return processesOf(this.binary);
  }

  async remove() {
    await fs.rm(this.root, { recursive: true, force: true });
  }
}

// Runs the app directly (no driver), for start-up checks.
export function launchApp(sandbox, args = []) {
  const child = spawn(sandbox.binary, args, { env: sandbox.env(), stdio: ['ignore', 'pipe', 'pipe'] });
  const output = new OutputLog();
  output.attach(child);
  const exited = once(child, 'exit').then(([code, signal]) => ({ code, signal }));
  return { child, output, exited };
}

// The bundled vendor simulator, when it is built. The app's service addresses
// are compiled in, so by default it listens on the build's ORVANE_SIM_PORT.
export async function startVendorSim({ port = Number(process.env.ORVANE_SIM_PORT) || 0, args = [] } = {}) {
  const binary = process.env.ORVANE_VENDOR_SIM;
  if (!binary) return null;
  try {
    await fs.access(binary);
  } catch {
    return null;
  }
  if (!port) port = await freePort();
  const child = spawn(binary, ['--port', String(port), ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
  const output = new OutputLog();
  output.attach(child);
  const url = `http://127.0.0.1:${port}`;
  // Ready when this child says it listens: a simulator left running by
  // someone else on the same port would answer too, with other settings.
  await waitFor(
    () => {
      if (child.exitCode !== null || child.signalCode !== null)
        throw new Error(`the vendor simulator stopped at start:\n${output.text}`);
      return output.text.includes('Listening on port');
    },
    { what: 'the vendor simulator' },
  );
  const control = async (action) => {
    const response = await fetch(`${url}/control/slow/${action}`, { method: 'POST' });
    if (response.status !== 204) throw new Error(`the simulator refused to ${action} slow downloads`);
  };
  return {
    url,
    output,
    // Slow downloads trickle without finishing from holdSlow() to releaseSlow().
    holdSlow: () => control('hold'),
    releaseSlow: () => control('release'),
    async stop() {
      child.kill('SIGTERM');
      await once(child, 'exit');
    },
  };
}

// Adds the artifacts folder to a failure's message; the stack is rewritten
// too, since test reporters print the stack taken when the error was made.
function namingArtifacts(error, folder) {
  if (!folder || !(error instanceof Error)) return error;
  const original = error.message;
  error.message = `${original}\n  artifacts: ${folder}`;
  // V8 may build the stack only when it is first read, from the new message.
  if (typeof error.stack === 'string' && !error.stack.includes(error.message))
    error.stack = error.stack.replace(original, error.message);
  return error;
}

// Until a WebKitWebDriver started on `port` answers its status request.
export async function waitForDriver(port) {
  await waitFor(
    async () => {
      try {
        return (await fetch(`http://127.0.0.1:${port}/status`)).ok;
      } catch {
        return false;
      }
    },
    { what: 'WebKitWebDriver' },
  );
}

// The real app driven by WebKitWebDriver, in its own sandbox.
export class DrivenApp {
  // A given sandbox is started again as it is: a restart of the same install.
  static async start({ config, sandbox: given, env } = {}) {
    const sandbox = given ?? (await Sandbox.create({ config, env }));
    const port = await freePort();
    const driver = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
      env: sandbox.env(),
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    const output = new OutputLog();
    output.attach(driver);
    const app = new DrivenApp(sandbox, driver, output);
    try {
      await waitForDriver(port);
      app.client = await WebDriver.newSession({
        hostname: '127.0.0.1',
        port,
        logLevel: 'warn',
        connectionRetryCount: 0,
        capabilities: {
          browserName: APP_BROWSER_NAME,
          'wdio:enforceWebDriverClassic': true,
          'webkitgtk:browserOptions': { binary: sandbox.binary, args: ['--automation'] },
        },
      });
      await app.waitForPage();
    } catch (error) {
      const folder = await app.saveArtifacts('start-failure').catch(() => null);
      await app.stop({ keepSandbox: Boolean(given) });
      throw namingArtifacts(error, folder);
    }
    return app;
  }

  constructor(sandbox, driver, output) {
    this.sandbox = sandbox;
    this.driver = driver;
    this.output = output;
    this.client = null;
  }

  // The document is loaded and its bridge injected before the page mounts: the
  // page's scripts are imported at the window's first frame, so a test that
  // looked at the page on "complete" alone would race that frame.
  async waitForPage() {
    await waitFor(
      async () =>
        this.client.executeScript(
          `return document.readyState === 'complete' && !!window.orvane &&
                  (document.getElementById('root')?.childElementCount ?? 0) > 0`,
          [],
        ),
      { what: 'the page mounted, with its bridge' },
    );
  }

  // window.orvane.invoke in the page: { ok: true, value } or { ok: false, message }
  // (never a member named "error": the WebDriver client would take the answer
  // for a failed command).
  async invoke(name, args = {}) {
    return this.client.executeAsyncScript(
      `const [name, args, done] = arguments;
       window.orvane.invoke(name, args).then(
         (value) => done({ ok: true, value: value === undefined ? null : value }),
         (error) => done({ ok: false, message: error instanceof Error ? error.message : String(error) }));`,
      [name, args],
    );
  }

  async evaluate(body, ...args) {
    return this.client.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       (async (...args) => { ${body} })(...Array.from(arguments).slice(0, -1)).then(
         (value) => done({ ok: true, value: value === undefined ? null : value }),
         (error) => done({ ok: false, message: String(error && error.stack || error) }));`,
      args,
    ).then((result) => {
      if (!result.ok) throw new Error(`page script failed: ${result.message}`);
      return result.value;
    });
  }

  // A PNG of the page. The driver's screenshot waits for the web view's next
  // presented frame, and a page at rest presents none (the request hangs
  // until the client gives up), so an invisible dot is moved every frame while
  // the picture is taken.
  async screenshot({ timeoutMs = PATIENCE_MS } = {}) {
    await this.client.executeScript(
      `if (window.__orvaneE2eFrames) return;
       const dot = document.createElement('div');
       dot.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none';
       document.documentElement.append(dot);
       const frames = { running: true };
       window.__orvaneE2eFrames = frames;
       let shift = 0;
       const tick = () => {
         if (!frames.running) return dot.remove();
         shift ^= 1;
         dot.style.transform = 'translateX(' + shift + 'px)';
         requestAnimationFrame(tick);
       };
       requestAnimationFrame(tick);`,
      [],
    );
    try {
      let timer;
      const gaveUp = new Promise((_, reject) => {
        timer = setTimeout(() => reject(new Error(`no screenshot within ${timeoutMs} ms`)), timeoutMs);
      });
      const picture = await Promise.race([this.client.takeScreenshot(), gaveUp]).finally(() => clearTimeout(timer));
      return Buffer.from(picture, 'base64');
    } finally {
      await this.client
        .executeScript('if (window.__orvaneE2eFrames) window.__orvaneE2eFrames.running = false; delete window.__orvaneE2eFrames;', [])
        .catch(() => {});
    }
  }

  // Saves a screenshot, the app's output and any `extra` texts (file name ->
  // text) into the run's folder for this label; returns that folder.
  async saveArtifacts(label, extra = {}) {
    const run = process.env.ORVANE_E2E_ARTIFACTS;
    if (!run) return null;
    const folder = path.join(run, label.replace(/[^\w.-]+/g, '_'));
    await fs.mkdir(folder, { recursive: true });
    if (this.client) {
      try {
        await fs.writeFile(path.join(folder, 'screenshot.png'), await this.screenshot());
      } catch {
        // A crashed page has no screenshot; the output below says why.
      }
    }
    await fs.writeFile(path.join(folder, 'app.log'), this.output.text);
    for (const [name, text] of Object.entries(extra)) await fs.writeFile(path.join(folder, name), text);
    return folder;
  }

  // Runs a test body; if it fails, keeps a screenshot and the app's output
  // and names their folder in the failure message.
  async withArtifacts(label, body, extra = async () => ({})) {
    try {
      return await body();
    } catch (error) {
      const folder = await extra()
        .catch((failure) => ({ 'extra-artifacts-failed.txt': String(failure) }))
        .then((texts) => this.saveArtifacts(label, texts))
        .catch((failure) => console.error(`saving artifacts for "${label}" failed:`, failure));
      throw namingArtifacts(error, folder);
    }
  }

  // With keepSandbox the app's folder (config.json, covers) and HOME stay for
  // a restart.
  async stop({ keepSandbox = false } = {}) {
    if (this.client) {
      try {
        await this.client.deleteSession();
      } catch {
        // The session may already be gone with the app.
      }
      this.client = null;
    }
    if (this.driver.exitCode === null) {
      this.driver.kill('SIGTERM');
      await once(this.driver, 'exit');
    }
    // The driver closes the app with the session; an app it left behind
    // (a failed start, a session already gone) is ended here, so no window of
    // this test outlives it and a restart never shares config.json.
    await endProcessesOf(this.sandbox.binary);
    if (!keepSandbox) await this.sandbox.remove();
  }
}

// The files below `folder`, as sorted paths relative to it.
export async function filesUnder(folder) {
  const entries = await fs.readdir(folder, { recursive: true, withFileTypes: true });
  return entries
    .filter((entry) => entry.isFile())
    .map((entry) => path.relative(folder, path.join(entry.path ?? entry.parentPath, entry.name)))
    .sort();
}

export async function exists(target) {
  return fs.access(target).then(
    () => true,
    () => false,
  );
}
