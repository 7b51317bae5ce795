// The splash animation: the mark drawn with vector shapes on a 1000 x 1000
// artboard, and a two-second intro that plays once.
//
// 0.0 s  the ring fades in and springs from 60 % to full size;
// 0.2 s  the bars rise from dots, the middle one first, with a slight overshoot;
// 1.0 s  one soft wave runs through the bars from left to right;
// 2.0 s  everything rests in the pose of the logo image.
//
// The page shows the artboard scaled to the width of a box that is wider than
// it is tall, so the mark keeps to the middle of the artboard: a box up to
// about twice as wide as high (a 21:9 window's) shows it whole, spring included.
//
// The shapes themselves hold the resting pose; the timeline sets its first
// frame when it starts, so a player that never runs it still shows the mark.

import { MARK } from "./mark.js";

export const ARTBOARD_NAME = "Artboard";
export const ARTBOARD_SIZE = 1000;
export const TIMELINE_NAME = "Timeline 3";
export const STATE_MACHINE_NAME = "State Machine 1";
export const LAYER_NAME = "Layer 1";

/** The mark's outer radius on the artboard. */
export const MARK_RADIUS_ON_ARTBOARD = 240;

const FPS = 60;
const DURATION = 120;
const WHITE = 0xffffffff;
// One mark unit is the mark's outer radius.
const unit = MARK_RADIUS_ON_ARTBOARD;

// Bars rise from the centre outwards; the wave runs left to right.
const RISE_START = [26, 18, 12, 18, 26];
const RISE_FRAMES = 26;
const WAVE_START = 60;
const WAVE_STEP = 6;
const WAVE_DIP = 0.55;

function ringComponents() {
  return {
    type: "Shape",
    id: "ring",
    name: "Ring",
    children: [
      { type: "Ellipse", width: 2 * MARK.ringRadius * unit, height: 2 * MARK.ringRadius * unit },
      { type: "Stroke", thickness: MARK.ringWidth * unit, children: [{ type: "SolidColor", colorValue: WHITE }] },
    ],
  };
}

function barComponents(bar, index) {
  const width = MARK.barWidth * unit;
  return {
    type: "Shape",
    id: `bar${index}`,
    name: `Bar ${index + 1}`,
    x: bar.x * unit,
    children: [
      { type: "Rectangle", id: `bar${index}-rect`, width, height: bar.height * unit, cornerRadiusTL: width / 2 },
      { type: "Fill", children: [{ type: "SolidColor", colorValue: WHITE }] },
    ],
  };
}

function ringTracks() {
  const scale = [
    { frame: 0, value: 0.6, ease: "springOut" },
    { frame: 40, value: 1 },
  ];
  return [
    {
      object: "ring",
      property: "opacity",
      keys: [
        { frame: 0, value: 0, ease: "easeOut" },
        { frame: 24, value: 1 },
      ],
    },
    { object: "ring", property: "scaleX", keys: scale },
    { object: "ring", property: "scaleY", keys: scale },
  ];
}

function barTracks(bar, index) {
  const dot = MARK.barWidth * unit;
  const full = bar.height * unit;
  const rise = RISE_START[index];
  const wave = WAVE_START + WAVE_STEP * index;
  return [
    {
      object: `bar${index}`,
      property: "opacity",
      keys: [
        { frame: 0, value: 0, ease: "hold" },
        { frame: rise, value: 0, ease: "easeOut" },
        { frame: rise + 8, value: 1 },
      ],
    },
    {
      object: `bar${index}-rect`,
      property: "height",
      keys: [
        { frame: 0, value: dot, ease: "hold" },
        { frame: rise, value: dot, ease: "springOut" },
        { frame: rise + RISE_FRAMES, value: full, ease: "hold" },
        { frame: wave, value: full, ease: "easeInOut" },
        { frame: wave + 12, value: Math.max(dot, full * WAVE_DIP), ease: "easeInOut" },
        { frame: wave + 30, value: full },
      ],
    },
  ];
}

export function logoAnimation() {
  const animation = {
    name: TIMELINE_NAME,
    fps: FPS,
    duration: DURATION,
    loop: "oneShot",
    tracks: [...ringTracks(), ...MARK.bars.flatMap(barTracks)],
  };
  return {
    fileId: 0,
    artboards: [
      {
        name: ARTBOARD_NAME,
        width: ARTBOARD_SIZE,
        height: ARTBOARD_SIZE,
        originX: 0,
        originY: 0,
        children: [
          {
            type: "Node",
            name: "Mark",
            x: ARTBOARD_SIZE / 2,
            y: ARTBOARD_SIZE / 2,
            children: [ringComponents(), ...MARK.bars.map(barComponents)],
          },
        ],
        interpolators: [
          { id: "easeOut", x1: 0.16, y1: 1, x2: 0.3, y2: 1 },
          { id: "easeInOut", x1: 0.65, y1: 0, x2: 0.35, y2: 1 },
          // Overshoots by about 8 % before settling, for the spring of ring and bars.
          { id: "springOut", x1: 0.34, y1: 1.5, x2: 0.64, y2: 1 },
        ],
        animations: [animation],
        stateMachines: [
          {
            name: STATE_MACHINE_NAME,
            layers: [
              {
                name: LAYER_NAME,
                states: [
                  { type: "AnyState" },
                  { type: "EntryState", transitions: [{ to: "intro" }] },
                  { type: "ExitState" },
                  { type: "AnimationState", id: "intro", animation: TIMELINE_NAME },
                ],
              },
            ],
          },
        ],
      },
    ],
  };
}
