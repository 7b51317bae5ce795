// The Orvane mark: a bold ring around five rounded sound-wave bars.
//
// One description serves every drawing of the mark (the logo image, the
// application icons and the vector shapes of the animation), so they can never
// drift apart. Lengths are in mark units: the ring's outer radius is 1 and the
// origin is the ring's centre, y pointing down.

const freezeAll = (geometry) =>
  Object.freeze({ ...geometry, bars: Object.freeze(geometry.bars.map((bar) => Object.freeze(bar))) });

export const MARK = freezeAll({
  /** Distance from the centre to the middle of the ring's band. */
  ringRadius: 0.9,
  /** Width of the ring's band; its outer edge is at ringRadius + ringWidth / 2 = 1. */
  ringWidth: 0.2,
  /** Width of every bar; the ends are fully rounded (radius barWidth / 2). */
  barWidth: 0.15,
  // The bars from left to right, centred on the ring's horizontal axis. Their
  // heights follow a short waveform rather than a mirror image, which reads as
  // sound instead of as a bar chart.
  bars: [
    { x: -0.48, height: 0.42 },
    { x: -0.24, height: 0.86 },
    { x: 0.0, height: 1.14 },
    { x: 0.24, height: 0.7 },
    { x: 0.48, height: 0.34 },
  ],
});

/**
 * The same mark for icons under 32 pixels, where five bars blur into grey:
 * three bars and a heavier ring. The bars stand 0.36 units apart, which is a
 * whole number of pixels at 16 and 24 pixels (the mark's radius being 35 % of
 * the icon), so with the mark centred on a pixel centre each bar lands on one
 * column of pixels instead of smearing over two.
 */
export const SMALL_MARK = freezeAll({
  ringRadius: 0.87,
  ringWidth: 0.26,
  barWidth: 0.19,
  bars: [
    { x: -0.36, height: 0.62 },
    { x: 0.0, height: 1.1 },
    { x: 0.36, height: 0.5 },
  ],
});

/** Below this icon size in pixels the small mark is drawn. */
export const SMALL_MARK_BELOW = 32;
