// Antialiased drawing of the mark's geometric shapes into RGBA pixels.
//
// Every shape is a signed distance field (negative inside); a pixel's coverage
// is its centre's distance to the edge, in pixels, mapped onto a one-pixel
// ramp. For shapes this smooth that matches box-filtered coverage closely and
// keeps the generator free of native dependencies. Only exactly rounded
// operations are used (sqrt, not hypot), so every machine draws the same pixels.

import { MARK } from "./mark.js";

const length = (x, y) => Math.sqrt(x * x + y * y);

export function ringDistance(x, y, cx, cy, radius, width) {
  return Math.abs(length(x - cx, y - cy) - radius) - width / 2;
}

/** Distance to a rectangle centred on (cx, cy) with half sizes hx, hy and corner radius r. */
export function roundedRectDistance(x, y, cx, cy, hx, hy, r) {
  const qx = Math.abs(x - cx) - (hx - r);
  const qy = Math.abs(y - cy) - (hy - r);
  const outside = length(Math.max(qx, 0), Math.max(qy, 0));
  return outside + Math.min(Math.max(qx, qy), 0) - r;
}

/** A premultiplied floating-point canvas; `toRgba` turns it into straight 8-bit RGBA. */
export class Canvas {
  constructor(width, height) {
    this.width = width;
    this.height = height;
    this.pixels = new Float64Array(width * height * 4);
  }

  /**
   * Composites a solid colour over the canvas wherever `distance(x, y)` (in
   * pixels) is negative. `bounds` limits the pixels visited.
   */
  fill(distance, [r, g, b], bounds = { x0: 0, y0: 0, x1: this.width, y1: this.height }) {
    const x0 = Math.max(0, Math.floor(bounds.x0));
    const y0 = Math.max(0, Math.floor(bounds.y0));
    const x1 = Math.min(this.width, Math.ceil(bounds.x1));
    const y1 = Math.min(this.height, Math.ceil(bounds.y1));
    for (let y = y0; y < y1; y++) {
      for (let x = x0; x < x1; x++) {
        const coverage = Math.min(1, Math.max(0, 0.5 - distance(x + 0.5, y + 0.5)));
        if (coverage === 0) continue;
        const i = (y * this.width + x) * 4;
        const keep = 1 - coverage;
        this.pixels[i] = r * coverage + this.pixels[i] * keep;
        this.pixels[i + 1] = g * coverage + this.pixels[i + 1] * keep;
        this.pixels[i + 2] = b * coverage + this.pixels[i + 2] * keep;
        this.pixels[i + 3] = coverage + this.pixels[i + 3] * keep;
      }
    }
  }

  toRgba() {
    const out = new Uint8Array(this.width * this.height * 4);
    for (let i = 0; i < out.length; i += 4) {
      const alpha = this.pixels[i + 3];
      if (alpha <= 0) continue;
      for (let c = 0; c < 3; c++) out[i + c] = Math.round(Math.min(1, this.pixels[i + c] / alpha) * 255);
      out[i + 3] = Math.round(Math.min(1, alpha) * 255);
    }
    return { width: this.width, height: this.height, data: out };
  }
}

/**
 * Draws the mark centred on (cx, cy) with its outer radius `radius`, all in
 * pixels; the mark's outer radius is one mark unit.
 */
export function drawMark(canvas, { cx, cy, radius, color = [1, 1, 1], geometry = MARK }) {
  const unit = radius;
  const pad = 2;
  canvas.fill(
    (x, y) => ringDistance(x, y, cx, cy, geometry.ringRadius * unit, geometry.ringWidth * unit),
    color,
    { x0: cx - radius - pad, y0: cy - radius - pad, x1: cx + radius + pad, y1: cy + radius + pad },
  );
  const half = (geometry.barWidth * unit) / 2;
  for (const bar of geometry.bars) {
    const bx = cx + bar.x * unit;
    const hy = (bar.height * unit) / 2;
    canvas.fill((x, y) => roundedRectDistance(x, y, bx, cy, half, hy, half), color, {
      x0: bx - half - pad,
      y0: cy - hy - pad,
      x1: bx + half + pad,
      y1: cy + hy + pad,
    });
  }
}
