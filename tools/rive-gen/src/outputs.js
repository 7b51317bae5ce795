// Every file the artwork generator writes into the repository, and how to
// tell whether a committed file still shows what the generator draws.

import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import {
  buildIcns,
  buildIco,
  ICNS_TYPES,
  ICO_SIZES,
  iconPng,
  LOGO_DISPLAY_HEIGHTS,
  logoPixels,
  logoSizeAt,
  readIcns,
  readIco,
} from "./artwork.js";
import { decodePng, encodePng } from "./png.js";
import { encodeRiv } from "./riv/encode.js";
import { logoAnimation } from "./logo-animation.js";

export const REPO_ROOT = resolve(dirname(fileURLToPath(import.meta.url)), "../../..");

function pngsShowTheSame(a, b) {
  const left = decodePng(a);
  const right = decodePng(b);
  return (
    left.width === right.width &&
    left.height === right.height &&
    Buffer.from(left.data.buffer, left.data.byteOffset, left.data.length).equals(
      Buffer.from(right.data.buffer, right.data.byteOffset, right.data.length),
    )
  );
}

function containersShowTheSame(read, a, b) {
  const left = read(a);
  const right = read(b);
  return (
    left.length === right.length &&
    left.every((entry, i) => {
      const other = right[i];
      const { png: leftPng, ...leftHead } = entry;
      const { png: rightPng, ...rightHead } = other;
      return JSON.stringify(leftHead) === JSON.stringify(rightHead) && pngsShowTheSame(leftPng, rightPng);
    })
  );
}

/**
 * Compressed image bytes depend on the zlib build inside Node, so images
 * compare by their decoded pixels; the animation file holds no compressed
 * data and must match byte for byte.
 */
const SAME_CONTENT = {
  png: pngsShowTheSame,
  ico: (a, b) => containersShowTheSame(readIco, a, b),
  icns: (a, b) => containersShowTheSame(readIcns, a, b),
  riv: (a, b) => Buffer.compare(Buffer.from(a), Buffer.from(b)) === 0,
};

export const OUTPUTS = Object.freeze([
  { path: "ui/src/assets/OrvaneLogo.png", kind: "png", build: () => encodePng(logoPixels()) },
  ...LOGO_DISPLAY_HEIGHTS.map((height) => ({
    path: `ui/src/assets/OrvaneLogo${height}.png`,
    kind: "png",
    build: () => encodePng(logoPixels(logoSizeAt(height))),
  })),
  { path: "ui/public/Orvane_Logo_Anim_1.0.riv", kind: "riv", build: () => encodeRiv(logoAnimation()) },
  { path: "src/shell/icons/32x32.png", kind: "png", build: () => iconPng(32) },
  { path: "src/shell/icons/128x128.png", kind: "png", build: () => iconPng(128) },
  { path: "src/shell/icons/128x128@2x.png", kind: "png", build: () => iconPng(256) },
  {
    path: "src/shell/icons/icon.ico",
    kind: "ico",
    build: () => buildIco(ICO_SIZES.map((size) => ({ size, png: iconPng(size) }))),
  },
  {
    path: "src/shell/icons/icon.icns",
    kind: "icns",
    build: () => {
      const pngs = new Map();
      const pngOf = (size) => {
        if (!pngs.has(size)) pngs.set(size, iconPng(size));
        return pngs.get(size);
      };
      return buildIcns(ICNS_TYPES.map(({ type, size }) => ({ type, png: pngOf(size) })));
    },
  },
]);

/** Whether two files of one kind show the same thing; a file that cannot be read shows nothing. */
export function sameContent(kind, a, b) {
  try {
    return SAME_CONTENT[kind](a, b);
  } catch {
    return false;
  }
}
