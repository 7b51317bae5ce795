// The raster artwork: the page's logo image and the application icons.

import { drawMark, Canvas, roundedRectDistance } from "./raster.js";
import { encodePng } from "./png.js";
import { MARK, SMALL_MARK, SMALL_MARK_BELOW } from "./mark.js";

/** The logo image the page shows: the mark in white on a transparent ground. */
export const LOGO_SIZE = Object.freeze({ width: 1235, height: 1209 });

/** The icons' tile colour, the page's splash colour, so the icon and the splash read as one. */
export const ICON_BACKGROUND = Object.freeze([0x0d / 255, 0x0d / 255, 0x0d / 255]);

/**
 * The same image drawn at the heights the page shows it at. The page shows the
 * logo about a tenth of the window high; the web engine keeps an image decoded
 * at its own size for as long as it is shown, which for the full image is
 * 6 MB of the page's memory for a mark of a hundred pixels or so.
 */
export const LOGO_DISPLAY_HEIGHTS = Object.freeze([256, 512]);

/** The logo image's size when drawn `height` pixels high, in the full image's proportions. */
export function logoSizeAt(height) {
  return { width: Math.round((height * LOGO_SIZE.width) / LOGO_SIZE.height), height };
}

export function logoPixels({ width, height } = LOGO_SIZE) {
  const canvas = new Canvas(width, height);
  // A margin of a few pixels at full size keeps the ring's antialiased edge
  // inside the image; it scales with the image so every size shows one mark.
  const margin = (6 * height) / LOGO_SIZE.height;
  drawMark(canvas, { cx: width / 2, cy: height / 2, radius: Math.min(width, height) / 2 - margin });
  return canvas.toRgba();
}

/**
 * One icon: the white mark on a dark rounded tile. The tile leaves a small
 * margin so that panels which place icons edge to edge still show its corners.
 */
export function iconPixels(size) {
  const canvas = new Canvas(size, size);
  const centre = size / 2;
  const half = size * 0.46;
  canvas.fill((x, y) => roundedRectDistance(x, y, centre, centre, half, half, half * 0.44), ICON_BACKGROUND);
  const small = size < SMALL_MARK_BELOW;
  // The small mark sits on a pixel centre, half a pixel off the tile's centre, so its bars stay sharp.
  const markCentre = small ? Math.floor(size / 2) + 0.5 : centre;
  drawMark(canvas, {
    cx: markCentre,
    cy: markCentre,
    radius: size * 0.35,
    geometry: small ? SMALL_MARK : MARK,
  });
  return canvas.toRgba();
}

export function iconPng(size) {
  return encodePng(iconPixels(size));
}

/** Sizes stored in icon.ico; Windows picks the nearest for each place it shows the icon. */
export const ICO_SIZES = Object.freeze([16, 24, 32, 48, 64, 128, 256]);

/** A Windows icon whose images are all PNG (read by every Windows since Vista). */
export function buildIco(images) {
  const header = Buffer.alloc(6);
  header.writeUInt16LE(0, 0);
  header.writeUInt16LE(1, 2); // resource type: icon
  header.writeUInt16LE(images.length, 4);
  const entries = [];
  let offset = header.length + images.length * 16;
  for (const { size, png } of images) {
    if (size > 256) throw new Error(`an ICO image cannot be ${size} pixels wide`);
    const entry = Buffer.alloc(16);
    entry[0] = size === 256 ? 0 : size; // 0 stands for 256
    entry[1] = size === 256 ? 0 : size;
    entry[2] = 0; // no palette
    entry[3] = 0;
    entry.writeUInt16LE(1, 4); // colour planes
    entry.writeUInt16LE(32, 6); // bits per pixel
    entry.writeUInt32LE(png.length, 8);
    entry.writeUInt32LE(offset, 12);
    entries.push(entry);
    offset += png.length;
  }
  return Buffer.concat([header, ...entries, ...images.map((image) => image.png)]);
}

/**
 * The PNG-carrying element types of a macOS icon family and the pixel size
 * each holds; the "@2x" types are the Retina forms of the point size below them.
 */
export const ICNS_TYPES = Object.freeze([
  Object.freeze({ type: "icp4", size: 16 }),
  Object.freeze({ type: "ic11", size: 32 }),
  Object.freeze({ type: "icp5", size: 32 }),
  Object.freeze({ type: "ic12", size: 64 }),
  Object.freeze({ type: "ic07", size: 128 }),
  Object.freeze({ type: "ic13", size: 256 }),
  Object.freeze({ type: "ic08", size: 256 }),
  Object.freeze({ type: "ic14", size: 512 }),
  Object.freeze({ type: "ic09", size: 512 }),
  Object.freeze({ type: "ic10", size: 1024 }),
]);

export function buildIcns(elements) {
  const parts = [];
  let total = 8;
  for (const { type, png } of elements) {
    const head = Buffer.alloc(8);
    head.write(type, 0, "latin1");
    head.writeUInt32BE(png.length + 8, 4);
    parts.push(head, png);
    total += png.length + 8;
  }
  const header = Buffer.alloc(8);
  header.write("icns", 0, "latin1");
  header.writeUInt32BE(total, 4);
  return Buffer.concat([header, ...parts]);
}

/** Splits an icon.ico back into its images, checking the directory against the data. */
export function readIco(file) {
  const bytes = Buffer.from(file);
  if (bytes.length < 6 || bytes.readUInt16LE(0) !== 0 || bytes.readUInt16LE(2) !== 1) {
    throw new Error("not an ICO file");
  }
  const count = bytes.readUInt16LE(4);
  const images = [];
  for (let i = 0; i < count; i++) {
    const entry = 6 + i * 16;
    if (entry + 16 > bytes.length) throw new Error("truncated ICO directory");
    const length = bytes.readUInt32LE(entry + 8);
    const offset = bytes.readUInt32LE(entry + 12);
    if (offset + length > bytes.length) throw new Error("ICO image outside the file");
    images.push({
      width: bytes[entry] || 256,
      height: bytes[entry + 1] || 256,
      bitCount: bytes.readUInt16LE(entry + 6),
      png: bytes.subarray(offset, offset + length),
    });
  }
  return images;
}

/** Splits an icon.icns back into its elements, checking every length. */
export function readIcns(file) {
  const bytes = Buffer.from(file);
  if (bytes.length < 8 || bytes.toString("latin1", 0, 4) !== "icns") throw new Error("not an ICNS file");
  if (bytes.readUInt32BE(4) !== bytes.length) throw new Error("ICNS length does not match the file");
  const elements = [];
  let offset = 8;
  while (offset < bytes.length) {
    if (offset + 8 > bytes.length) throw new Error("truncated ICNS element");
    const length = bytes.readUInt32BE(offset + 4);
    if (length < 8 || offset + length > bytes.length) throw new Error("ICNS element outside the file");
    elements.push({ type: bytes.toString("latin1", offset, offset + 4), png: bytes.subarray(offset + 8, offset + length) });
    offset += length;
  }
  return elements;
}
