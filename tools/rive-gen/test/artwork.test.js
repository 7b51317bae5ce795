import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import {
  ICNS_TYPES,
  ICO_SIZES,
  iconPixels,
  LOGO_DISPLAY_HEIGHTS,
  LOGO_SIZE,
  logoPixels,
  logoSizeAt,
  readIcns,
  readIco,
} from "../src/artwork.js";
import { MARK, SMALL_MARK } from "../src/mark.js";
import { OUTPUTS, REPO_ROOT, sameContent } from "../src/outputs.js";
import { decodePng, encodePng } from "../src/png.js";

const committed = (path) => readFileSync(join(REPO_ROOT, path));
const pixel = ({ width, data }, x, y) => [...data.subarray((y * width + x) * 4, (y * width + x) * 4 + 4)];

test("every committed artwork file shows what the generator draws now", () => {
  for (const output of OUTPUTS) {
    assert.ok(sameContent(output.kind, committed(output.path), output.build()), `${output.path}: run npm run artwork`);
  }
});

test("the content check notices a single changed pixel and a changed animation byte", () => {
  const image = decodePng(committed("ui/src/assets/OrvaneLogo.png"));
  const changed = { ...image, data: Uint8Array.from(image.data) };
  changed.data[(600 * image.width + 600) * 4 + 3] ^= 1;
  assert.equal(sameContent("png", encodePng(image), encodePng(changed)), false);
  assert.equal(sameContent("png", committed("ui/src/assets/OrvaneLogo.png"), encodePng(image)), true);
  const riv = Buffer.from(committed("ui/public/Orvane_Logo_Anim_1.0.riv"));
  riv[riv.length - 2] ^= 1;
  assert.equal(sameContent("riv", riv, committed("ui/public/Orvane_Logo_Anim_1.0.riv")), false);
  assert.equal(sameContent("png", Buffer.from("not an image"), encodePng(image)), false);
});

const LOGO_DRAWINGS = [
  ["the full image at its stated size", LOGO_SIZE, [1235, 1209]],
  ...LOGO_DISPLAY_HEIGHTS.map((height) => [`the image ${height} pixels high`, logoSizeAt(height), null]),
];

for (const [name, size, expected] of LOGO_DRAWINGS) {
  test(`the logo, ${name}, is the white mark on a transparent ground`, () => {
    const logo = logoPixels(size);
    assert.deepEqual([logo.width, logo.height], expected ?? [size.width, size.height]);
    // Every size keeps the full image's proportions to within a pixel.
    assert.ok(Math.abs(logo.width / logo.height - LOGO_SIZE.width / LOGO_SIZE.height) < 1 / logo.height);
    const cx = logo.width / 2;
    const cy = logo.height / 2;
    const radius = Math.min(logo.width, logo.height) / 2 - (6 * logo.height) / LOGO_SIZE.height;
    const unit = radius;
    for (let i = 0; i < logo.data.length; i += 4) {
      if (logo.data[i + 3] > 0) assert.deepEqual([...logo.data.subarray(i, i + 3)], [255, 255, 255], `pixel ${i / 4}`);
    }
    const at = (x, y) => pixel(logo, Math.floor(x), Math.floor(y))[3];
    const cases = [
      ["corner", 0, 0, 0],
      ["ring, left", cx - MARK.ringRadius * unit, cy, 255],
      ["ring, top", cx, cy - MARK.ringRadius * unit, 255],
      ["inside the ring, outside the bars", cx, cy - 0.75 * unit, 0],
      ...MARK.bars.map((bar, i) => [`bar ${i + 1}, middle`, cx + bar.x * unit, cy, 255]),
      ...MARK.bars.map((bar, i) => [`above bar ${i + 1}`, cx + bar.x * unit, cy - (bar.height / 2 + 0.03) * unit, 0]),
      ["between bars 1 and 2", cx + ((MARK.bars[0].x + MARK.bars[1].x) / 2) * unit, cy, 0],
      ["outside the ring", cx + 1.01 * unit, cy, 0],
    ];
    for (const [where, x, y, alpha] of cases) assert.equal(at(x, y), alpha, where);
    // The edges are antialiased: some pixels are neither empty nor full.
    const partial = logo.data.filter((value, i) => i % 4 === 3 && value > 0 && value < 255).length;
    assert.ok(partial > 1000, `${partial} partly covered pixels`);
  });
}

test("an icon is the white mark on a dark rounded tile with transparent corners", () => {
  for (const size of [16, 32, 256]) {
    const icon = iconPixels(size);
    const c = Math.floor(size / 2);
    assert.deepEqual(pixel(icon, 0, 0), [0, 0, 0, 0], `${size}: corner`);
    // Just inside the tile's edge, halfway along a side.
    assert.deepEqual(pixel(icon, c, Math.ceil(size * 0.04)), [13, 13, 13, 255], `${size}: tile`);
    // The middle bar's centre is bright; at 32 pixels and up the bar is under two pixels wide and shares them.
    const [r, g, b, a] = pixel(icon, c, c);
    assert.ok(r === g && g === b && r >= 200 && a === 255, `${size}: mark is [${[r, g, b, a]}]`);
  }
});

test("icon.ico holds a PNG for each size, each as large as its directory entry says", () => {
  const images = readIco(committed("src/shell/icons/icon.ico"));
  assert.deepEqual(
    images.map((image) => image.width),
    [...ICO_SIZES],
  );
  for (const image of images) {
    const png = decodePng(image.png);
    assert.deepEqual([png.width, png.height, image.height, image.bitCount], [image.width, image.width, image.width, 32]);
  }
});

test("icon.icns holds a PNG of the right pixel size for each element type", () => {
  const elements = readIcns(committed("src/shell/icons/icon.icns"));
  assert.deepEqual(
    elements.map((element) => element.type),
    ICNS_TYPES.map((entry) => entry.type),
  );
  elements.forEach((element, i) => {
    const png = decodePng(element.png);
    assert.deepEqual([png.width, png.height], [ICNS_TYPES[i].size, ICNS_TYPES[i].size], element.type);
  });
});

test("the shell's PNG icons have the sizes their names give", () => {
  for (const [name, size] of [["32x32.png", 32], ["128x128.png", 128], ["128x128@2x.png", 256]]) {
    const png = decodePng(committed(`src/shell/icons/${name}`));
    assert.deepEqual([png.width, png.height], [size, size], name);
  }
});

test("malformed icon containers are refused", () => {
  const ico = Buffer.from(committed("src/shell/icons/icon.ico"));
  ico.writeUInt32LE(ico.length, 6 + 12); // first image's offset past the end
  assert.throws(() => readIco(ico), /outside the file/);
  const icns = Buffer.from(committed("src/shell/icons/icon.icns"));
  assert.throws(() => readIcns(icns.subarray(0, icns.length - 1)), /length does not match/);
  icns.writeUInt32BE(0xffff, 12);
  assert.throws(() => readIcns(icns), /outside the file/);
});

test("both forms of the mark fit in the unit circle with their bars well clear of the ring", () => {
  for (const [name, geometry] of [["mark", MARK], ["small mark", SMALL_MARK]]) {
    assert.equal(geometry.ringRadius + geometry.ringWidth / 2, 1, `${name}: outer radius`);
    const inner = geometry.ringRadius - geometry.ringWidth / 2;
    for (const bar of geometry.bars) {
      const cornerX = Math.abs(bar.x) + geometry.barWidth / 2;
      const cornerY = bar.height / 2;
      assert.ok(Math.hypot(cornerX, cornerY) < inner - 0.15, `${name}: bar at ${bar.x}`);
    }
  }
});
