// The Orvane mark: a bold ring around five rounded sound-wave bars.
//
// One description serves every drawing of the mark (the logo image, the
// application icons and the vector shapes of the animation), so they can never
// drift apart. Lengths are in mark units: the ring's outer radius is 1 and the
// origin is the ring's centre, y pointing down.

/** Distance from the centre to the middle of the ring's band. */
export const RING_RADIUS = 0.9;
/** Width of the ring's band; the outer edge sits at RING_RADIUS + RING_WIDTH / 2 = 1. */
export const RING_WIDTH = 0.2;

/** Width of every bar; the ends are fully rounded (radius BAR_WIDTH / 2). */
export const BAR_WIDTH = 0.15;

/**
 * The bars from left to right, centred on the ring's horizontal axis.
 * Their heights follow a short waveform rather than a mirror image, which
 * reads as sound instead of as a bar chart.
 */
export const BARS = Object.freeze([
  Object.freeze({ x: -0.48, height: 0.42 }),
  Object.freeze({ x: -0.24, height: 0.86 }),
  Object.freeze({ x: 0.0, height: 1.14 }),
  Object.freeze({ x: 0.24, height: 0.7 }),
  Object.freeze({ x: 0.48, height: 0.34 }),
]);

/** Outer radius of the ring, the extent of the whole mark from its centre. */
export const MARK_RADIUS = RING_RADIUS + RING_WIDTH / 2;
