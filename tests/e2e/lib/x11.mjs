// Native windows on the test display, seen and driven through xdotool. A
// window can go between two xdotool calls (a dialog closing, an app quitting),
// so nothing here holds on to a window id longer than one step: each step finds
// the window that is there at that moment, and a step that hit a window already
// gone looks again.
import { execFile } from 'node:child_process';
import path from 'node:path';
import { promisify } from 'node:util';
import { requiredEnv, waitFor, WINDOW_TITLE } from './harness.mjs';

const run = promisify(execFile);

async function xdotool(...args) {
  return (await run('xdotool', args)).stdout.trim();
}

// X answers BadWindow (xdotool prints "BadWindow" or "XGetWindowProperty
// failed") when the id no longer names a window.
function windowWentAway(error) {
  return /BadWindow|XGetWindowProperty failed/.test(`${error?.stderr ?? ''} ${error?.message ?? ''}`);
}

// Ids of the mapped top-level windows titled exactly `title`, oldest first;
// with `pid` only those of that process.
export async function visibleWindows(title, { pid } = {}) {
  const args = ['search', '--onlyvisible'];
  if (pid !== undefined) args.push('--pid', String(pid));
  args.push('--name', `^${title.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`);
  try {
    return (await xdotool(...args)).split('\n').filter(Boolean);
  } catch {
    // xdotool exits with 1 when nothing matches.
    return [];
  }
}

// The window that has the keyboard focus, or null.
export async function focusedWindow() {
  try {
    return await xdotool('getwindowfocus');
  } catch {
    return null;
  }
}

// A window titled `title` that is mapped and holds the keyboard focus, and that
// is not one of `excluding` (windows that were there before, which may be on
// their way out). The display has no window manager, so focus is asked for
// again for as long as the window does not have it yet.
export async function waitForFocusedWindow(title, { excluding = [], timeoutMs, what = `a window "${title}"` } = {}) {
  return waitFor(
    async () => {
      const fresh = (await visibleWindows(title)).filter((id) => !excluding.includes(id));
      const id = fresh.at(-1);
      if (!id) return null;
      if ((await focusedWindow()) === id) return id;
      try {
        await xdotool('windowfocus', id);
      } catch (error) {
        if (!windowWentAway(error)) throw error;
      }
      return null;
    },
    { timeoutMs, what: `${what}, mapped and focused` },
  );
}

// The first mapped window titled `title` (of process `pid`, if given).
export async function waitForWindow(title, { pid, timeoutMs } = {}) {
  return waitFor(async () => (await visibleWindows(title, { pid }))[0] ?? null, {
    timeoutMs,
    what: `a window "${title}"`,
  });
}

// Waits until no mapped window is titled `title`.
export async function waitForNoWindow(title, { timeoutMs } = {}) {
  await waitFor(async () => (await visibleWindows(title)).length === 0, {
    timeoutMs,
    what: `the window "${title}" to go`,
  });
}

// Sends each step (xdotool arguments after `--window <id>`, such as
// ['key', 'ctrl+l'] or ['type', 'text']) to the focused window that `find`
// answers at that moment. A step that finds the window gone is sent again to
// the window there now; one that reached it is never repeated.
export async function sendToWindow(find, steps) {
  for (const [command, ...rest] of steps) {
    for (let attempt = 1; ; attempt++) {
      const id = await find();
      try {
        await xdotool(command, '--window', id, ...rest);
        break;
      } catch (error) {
        if (attempt >= 5 || !windowWentAway(error)) throw error;
      }
    }
  }
}

// Closes the app's window the way a window manager's close button does (the
// test display has none): the window's own delete request, which the app may
// answer by staying open.
export async function requestWindowClose(app) {
  const tool = path.join(path.dirname(requiredEnv('ORVANE_APP')), 'tools/x11/orvane-x11-close-window');
  const [pid] = await app.sandbox.processes();
  if (pid === undefined) throw new Error('the app is not running');
  const id = await waitForWindow(WINDOW_TITLE, { pid });
  await run(tool, [id]);
}
