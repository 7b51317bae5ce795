// The committed artwork opened in headless Chromium: the animation file by
// the page's own animation runtime, the images by the browser's decoders.

import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { ARTBOARD_SIZE, MARK_RADIUS_ON_ARTBOARD, STATE_MACHINE_NAME } from "../src/logo-animation.js";
import { REPO_ROOT } from "../src/outputs.js";
import { decodePng } from "../src/png.js";
import { Canvas, drawMark } from "../src/raster.js";
import { decodePixels, openHarness, RUNTIME_PACKAGE } from "./support/browser.js";

const RIV_PATH = join(REPO_ROOT, "ui/public/Orvane_Logo_Anim_1.0.riv");
const LOGO_PATH = join(REPO_ROOT, "ui/src/assets/OrvaneLogo.png");

let harness;

before(async () => {
  harness = await openHarness({
    "/file.riv": { type: "application/octet-stream", bytes: readFileSync(RIV_PATH) },
    "/logo.png": { type: "image/png", bytes: readFileSync(LOGO_PATH) },
    "/icon.ico": { type: "image/x-icon", bytes: readFileSync(join(REPO_ROOT, "src/shell/icons/icon.ico")) },
  });
});

after(async () => {
  await harness?.close();
});

const alphaTotal = ({ data }) => data.reduce((sum, value, i) => (i % 4 === 3 ? sum + value : sum), 0);

test("the runtime under test is the one the page ships", () => {
  const pageLock = JSON.parse(readFileSync(join(REPO_ROOT, "ui/package-lock.json"), "utf8"));
  const ourLock = JSON.parse(readFileSync(join(REPO_ROOT, "tools/rive-gen/package-lock.json"), "utf8"));
  const pageVersion = pageLock.packages[`node_modules/${RUNTIME_PACKAGE}`]?.version;
  assert.ok(pageVersion, `the page depends on ${RUNTIME_PACKAGE}`);
  assert.equal(ourLock.packages[`node_modules/${RUNTIME_PACKAGE}`]?.version, pageVersion);
});

test("the runtime loads the file with the names the page asks for and no inputs", async () => {
  const loaded = await harness.page.evaluate((name) => window.playFile(name), STATE_MACHINE_NAME);
  assert.equal(loaded.artboard, "Artboard");
  assert.deepEqual(loaded.contents, {
    artboards: [
      {
        name: "Artboard",
        animations: ["Timeline 3"],
        stateMachines: [{ name: "State Machine 1", inputs: [] }],
      },
    ],
  });
  assert.deepEqual(loaded.stateMachineNames, ["State Machine 1"]);
  assert.deepEqual(loaded.inputs, []);
  assert.deepEqual(loaded.playing, ["State Machine 1"]);
});

// The intro holds still for at most eight of its frames between two moves, so
// a picture unchanged for many more frames in a row is the resting one.
const STILL_FRAMES = 45;

test("the autoplaying player draws a changing picture that comes to rest", async () => {
  const { page } = harness;
  await page.evaluate((name) => window.playFile(name), STATE_MACHINE_NAME);
  const watched = await page.evaluate((stillFrames) => window.watchPlayer({ stillFrames, maxFrames: 5000 }), STILL_FRAMES);
  const early = decodePixels(watched.first);
  const late = decodePixels(watched.rest);
  // Still after as many frames again: the one-shot intro does not start over.
  const again = await page.evaluate(
    ([stillFrames, since]) => window.watchPlayer({ stillFrames, maxFrames: 5000, since }),
    [STILL_FRAMES, watched.restHash],
  );
  const latest = decodePixels(again.rest);
  assert.equal(again.left, false, "no frame left the resting picture");
  assert.ok(alphaTotal(early) > 0 && alphaTotal(late) > 0, "the player drew the mark");
  assert.notDeepEqual(early.data, late.data, "the picture moved after it was first drawn");
  assert.deepEqual(latest.data, late.data, "the one-shot intro holds still after it ends");
});

test("stepped frames start empty, move, and rest on exactly the logo's shapes", async () => {
  const times = [0, 0.3, 0.6, 1.25, 2.0, 3.0];
  const frames = (await harness.page.evaluate(([t, name]) => window.framesAt(t, name), [times, STATE_MACHINE_NAME])).map(
    decodePixels,
  );
  const [start, rising, settling, waving, resting, later] = frames;
  assert.equal(alphaTotal(start), 0, "nothing is visible at the first frame");
  for (const [a, b, what] of [
    [rising, settling, "0.3 s and 0.6 s"],
    [settling, waving, "0.6 s and 1.25 s"],
    [waving, resting, "1.25 s and 2 s"],
  ]) {
    assert.notDeepEqual(a.data, b.data, `frames at ${what} differ`);
  }
  assert.deepEqual(later.data, resting.data, "the intro ends by 2 s and holds its last frame");

  // The harness fits the artboard into its square canvas, so the resting mark
  // must cover what our own rasteriser draws at that scale.
  const scale = resting.width / ARTBOARD_SIZE;
  const reference = new Canvas(resting.width, resting.height);
  drawMark(reference, { cx: resting.width / 2, cy: resting.height / 2, radius: MARK_RADIUS_ON_ARTBOARD * scale });
  const expected = reference.toRgba();
  let total = 0;
  let far = 0;
  for (let i = 3; i < expected.data.length; i += 4) {
    const difference = Math.abs(expected.data[i] - resting.data[i]);
    total += difference;
    if (difference > 128) far++;
  }
  const pixels = resting.width * resting.height;
  assert.ok(total / pixels < 1, `mean coverage difference ${(total / pixels).toFixed(3)} of 255`);
  assert.ok(far < 20, `${far} pixels differ by more than half`);
});

test("the browser decodes the logo image to the pixels the generator wrote", async () => {
  const seen = decodePixels(await harness.page.evaluate(() => window.imagePixels("/logo.png")));
  const written = decodePng(readFileSync(LOGO_PATH));
  assert.deepEqual([seen.width, seen.height], [1235, 1209]);
  for (let i = 0; i < written.data.length; i += 4) {
    // Canvas pixels pass through premultiplied alpha, so colour is only exact where the image is opaque.
    const exact = written.data[i + 3] === 255 ? 4 : 1;
    for (let c = 3; c >= 4 - exact; c--) {
      if (seen.data[i + c] !== written.data[i + c]) assert.fail(`pixel ${i / 4} channel ${c}`);
    }
  }
});

test("the browser reads icon.ico and shows its largest image", async () => {
  const icon = decodePixels(await harness.page.evaluate(() => window.imagePixels("/icon.ico")));
  assert.deepEqual([icon.width, icon.height], [256, 256]);
  const centre = (128 * 256 + 128) * 4;
  assert.deepEqual([...icon.data.subarray(0, 4)], [0, 0, 0, 0], "transparent corner");
  assert.equal(icon.data[centre + 3], 255, "opaque centre");
});

test("nothing was fetched from outside the loopback server and nothing was logged as an error", () => {
  assert.deepEqual(harness.offsite, []);
  assert.deepEqual(harness.consoleErrors, []);
  assert.ok(harness.requests.includes("/rive.wasm"), "the runtime's module came from the loopback server");
});
