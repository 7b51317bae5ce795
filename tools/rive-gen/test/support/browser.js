// Loads an animation file with the page's animation runtime in headless
// Chromium, served from a loopback server so nothing comes from the network.

import { createServer } from "node:http";
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import { chromium } from "playwright-core";

/** The animation runtime the page uses; its version is pinned to the page's. */
export const RUNTIME_PACKAGE = "@rive-app/canvas-lite";

const require = createRequire(import.meta.url);
const RUNTIME_DIR = dirname(require.resolve(`${RUNTIME_PACKAGE}/package.json`));

export const CHROMIUM_PATH = process.env.ORVANE_CHROMIUM ?? "/usr/bin/chromium";

const CHROMIUM_FLAGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--no-first-run",
];

// The page runs the file two ways: through the high-level player the page
// uses (names, inputs, playback in real time), and through the low-level
// runtime advanced by exact steps, so frames at chosen times can be compared.
const HARNESS = `<!doctype html>
<html><head><meta charset="utf-8"><script src="/rive.js"></script></head>
<body style="margin:0;background:#0d0d0d">
<canvas id="player" width="400" height="240"></canvas>
<canvas id="frames" width="500" height="500"></canvas>
<script>
  rive.RuntimeLoader.setWasmUrl("/rive.wasm");
  rive.RuntimeLoader.setWasmFallbackUrl(null);

  window.playFile = (stateMachine) => new Promise((resolve, reject) => {
    window.activePlayer?.cleanup();
    const player = new rive.Rive({
      src: "/file.riv",
      canvas: document.getElementById("player"),
      stateMachines: stateMachine,
      autoplay: true,
      layout: new rive.Layout({ fit: rive.Fit.FitWidth, alignment: rive.Alignment.Center }),
      onLoad: () => {
        window.activePlayer = player;
        resolve({
          artboard: player.activeArtboard,
          contents: player.contents,
          stateMachineNames: player.stateMachineNames,
          animationNames: player.animationNames,
          inputs: (player.stateMachineInputs(stateMachine) ?? []).map((input) => input.name),
          playing: player.playingStateMachineNames,
        });
      },
      onLoadError: (event) => reject(new Error("load failed: " + JSON.stringify(event && event.data))),
    });
  });

  const pixelsOf = (context, width, height) => {
    const pixels = context.getImageData(0, 0, width, height).data;
    let binary = "";
    for (let i = 0; i < pixels.length; i += 0x8000) {
      binary += String.fromCharCode.apply(null, pixels.subarray(i, i + 0x8000));
    }
    return { width, height, rgba: btoa(binary) };
  };

  window.playerPixels = () => {
    const canvas = document.getElementById("player");
    return pixelsOf(canvas.getContext("2d"), canvas.width, canvas.height);
  };

  // Watches the player's canvas frame by frame, by the page's own frame clock
  // and never by a wall-clock wait: answers the first picture with anything
  // drawn and the picture once it has stayed the same for \`stillFrames\`
  // frames in a row after moving; with \`since\` (a resting picture's hash),
  // also whether any frame left that picture. Gives up after \`maxFrames\`.
  window.watchPlayer = ({ stillFrames, maxFrames, since = null }) => new Promise((resolve, reject) => {
    const canvas = document.getElementById("player");
    const context = canvas.getContext("2d");
    const fingerprint = () => {
      const words = new Uint32Array(context.getImageData(0, 0, canvas.width, canvas.height).data.buffer);
      let hash = 2166136261;
      let drawn = false;
      for (const word of words) {
        hash = Math.imul(hash ^ word, 16777619);
        if (word >>> 24) drawn = true;
      }
      return { hash, drawn };
    };
    let first = null;
    let moved = since !== null;
    let last = since;
    let still = 0;
    let frames = 0;
    let left = false;
    const tick = () => {
      frames++;
      const { hash, drawn } = fingerprint();
      if (since !== null && hash !== since) left = true;
      if (!first && drawn) first = { hash, pixels: window.playerPixels() };
      if (first && hash !== first.hash) moved = true;
      still = hash === last ? still + 1 : 0;
      last = hash;
      if (moved && still >= stillFrames) {
        resolve({ first: first?.pixels ?? null, rest: window.playerPixels(), restHash: hash, left, frames });
        return;
      }
      if (frames >= maxFrames) {
        reject(new Error("the player did not come to rest within " + maxFrames + " frames"));
        return;
      }
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });

  // Decodes an image with the browser's own decoder.
  window.imagePixels = async (path) => {
    const image = new Image();
    image.src = path;
    await image.decode();
    const canvas = document.createElement("canvas");
    canvas.width = image.naturalWidth;
    canvas.height = image.naturalHeight;
    const context = canvas.getContext("2d");
    context.drawImage(image, 0, 0);
    return pixelsOf(context, canvas.width, canvas.height);
  };

  window.framesAt = async (times, stateMachine) => {
    const runtime = await rive.RuntimeLoader.awaitInstance();
    const bytes = new Uint8Array(await (await fetch("/file.riv")).arrayBuffer());
    const file = await runtime.load(bytes);
    const artboard = file.defaultArtboard();
    const machine = new runtime.StateMachineInstance(artboard.stateMachineByName(stateMachine), artboard);
    const canvas = document.getElementById("frames");
    const renderer = runtime.makeRenderer(canvas);
    const context = canvas.getContext("2d");
    const frames = [];
    let now = 0;
    for (const time of times) {
      machine.advanceAndApply(time - now);
      now = time;
      renderer.clear();
      renderer.save();
      renderer.align(runtime.Fit.contain, runtime.Alignment.center,
        { minX: 0, minY: 0, maxX: canvas.width, maxY: canvas.height }, artboard.bounds);
      artboard.draw(renderer);
      renderer.restore();
      runtime.resolveAnimationFrame();
      frames.push({ time, ...pixelsOf(context, canvas.width, canvas.height) });
    }
    machine.delete();
    artboard.delete();
    return frames;
  };
</script></body></html>`;

function startServer(files) {
  const routes = {
    "/": { type: "text/html", body: () => Buffer.from(HARNESS) },
    "/rive.js": { type: "text/javascript", body: () => readFileSync(join(RUNTIME_DIR, "rive.js")) },
    "/rive.wasm": { type: "application/wasm", body: () => readFileSync(join(RUNTIME_DIR, "rive.wasm")) },
  };
  for (const [path, { type, bytes }] of Object.entries(files)) routes[path] = { type, body: () => bytes };
  const requests = [];
  const server = createServer((request, response) => {
    const path = new URL(request.url, "http://127.0.0.1").pathname;
    requests.push(path);
    const route = routes[path];
    if (!route) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "Content-Type": route.type }).end(route.body());
  });
  return new Promise((resolve) => {
    server.listen(0, "127.0.0.1", () => resolve({ server, requests, origin: `http://127.0.0.1:${server.address().port}` }));
  });
}

/**
 * Starts the harness with `files` ({ path: { type, bytes } }; the animation
 * file goes at "/file.riv") and returns the open page. Every request the page
 * makes outside the loopback server is refused and recorded in `offsite`.
 * Call `close` when done.
 */
export async function openHarness(files) {
  const { server, requests, origin } = await startServer(files);
  let browser;
  try {
    browser = await chromium.launch({ executablePath: CHROMIUM_PATH, args: CHROMIUM_FLAGS });
    const page = await browser.newPage();
    const offsite = [];
    const consoleErrors = [];
    await page.route("**/*", (route) => {
      const url = route.request().url();
      if (url.startsWith(origin)) return route.continue();
      offsite.push(url);
      return route.abort();
    });
    page.on("console", (message) => {
      if (message.type() === "error") consoleErrors.push(message.text());
    });
    page.on("pageerror", (error) => consoleErrors.push(String(error)));
    await page.goto(`${origin}/`);
    const close = async () => {
      await browser.close();
      server.close();
    };
    return { page, offsite, consoleErrors, requests, close };
  } catch (error) {
    await browser?.close();
    server.close();
    throw error;
  }
}

/** Turns pixels returned by the harness ({ width, height, rgba } in Base64) into RGBA bytes. */
export function decodePixels({ rgba, ...rest }) {
  return { ...rest, data: new Uint8Array(Buffer.from(rgba, "base64")) };
}
