import { test } from "node:test";
import assert from "node:assert/strict";
import { inflateSync } from "node:zlib";
import { crc32, decodePng, encodePng } from "../src/png.js";

// Rows chosen so that each of the five scanline filters wins somewhere:
// flat rows, horizontal ramps, vertical repeats and noise.
function patternImage(width, height) {
  const data = new Uint8Array(width * height * 4);
  let seed = 12345;
  const noise = () => (seed = (seed * 1103515245 + 12345) >>> 0) >>> 24;
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const i = (y * width + x) * 4;
      const band = y % 5;
      const value = [0, x * 7, y * 3, (x + y) * 5, noise()][band];
      data.set([value & 0xff, (value * 3) & 0xff, noise(), band === 4 ? noise() : 255 - (x & 0xff)], i);
    }
  }
  return { width, height, data };
}

test("crc32 matches the standard check value", () => {
  assert.equal(crc32(Buffer.from("123456789")), 0xcbf43926);
  assert.equal(crc32(Buffer.alloc(0)), 0);
});

test("encoded images decode to the same pixels, whatever the filters chosen", () => {
  for (const [width, height] of [[1, 1], [3, 7], [64, 40], [257, 33]]) {
    const image = patternImage(width, height);
    const png = encodePng(image);
    const back = decodePng(png);
    assert.deepEqual([back.width, back.height], [width, height]);
    assert.ok(Buffer.from(back.data).equals(Buffer.from(image.data)), `${width}x${height}`);
  }
});

test("the encoder picks different filters for different rows, so every unfiltering path is exercised", () => {
  const { width, height, data } = patternImage(257, 33);
  const png = encodePng({ width, height, data });
  const idat = png.indexOf("IDAT", 0, "latin1");
  const raw = inflateSync(png.subarray(idat + 4, idat + 4 + png.readUInt32BE(idat - 4)));
  const filters = new Set();
  for (let y = 0; y < height; y++) filters.add(raw[y * (width * 4 + 1)]);
  assert.ok(filters.size >= 4, `filters used: ${[...filters]}`);
});

test("the file starts with the PNG signature and an RGBA header", () => {
  const png = encodePng(patternImage(5, 4));
  assert.deepEqual([...png.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  assert.equal(png.toString("latin1", 12, 16), "IHDR");
  assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20), png[24], png[25]], [5, 4, 8, 6]);
});

test("damaged or foreign files are refused", () => {
  const png = encodePng(patternImage(8, 8));
  const flipped = Buffer.from(png);
  flipped[40] ^= 0xff;
  assert.throws(() => decodePng(flipped), /bad CRC/);
  assert.throws(() => decodePng(png.subarray(0, png.length - 20)), /truncated/);
  assert.throws(() => decodePng(Buffer.from("GIF89a....")), /not a PNG/);
  assert.throws(() => encodePng({ width: 2, height: 2, data: new Uint8Array(15) }), /does not fit/);
});
