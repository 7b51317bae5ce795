import { test } from "node:test";
import assert from "node:assert/strict";
import { BinaryWriter } from "../src/riv/binary-writer.js";
import { encodeRiv } from "../src/riv/encode.js";
import { FIELD_TYPE_IDS, TYPES } from "../src/riv/schema.js";
import { readRiv } from "./support/riv-reader.js";

// A small but complete file: nested components, an interpolator, two
// animations, and a layer whose states are not in the usual order.
function sampleDescription() {
  return {
    fileId: 300,
    minorVersion: 2,
    artboards: [
      {
        name: "Bühne ♪",
        width: 64,
        height: 32,
        children: [
          {
            type: "Node",
            id: "group",
            x: 10,
            children: [
              {
                type: "Shape",
                id: "dot",
                children: [
                  { type: "Ellipse", id: "dot-path", width: 4, height: 4 },
                  { type: "Fill", children: [{ type: "SolidColor", colorValue: 0x80ff0000 }] },
                ],
              },
              {
                type: "Shape",
                id: "bar",
                children: [
                  { type: "Rectangle", width: 2, height: 8, cornerRadiusTL: 1, linkCornerRadius: true },
                  { type: "Stroke", thickness: 0.5, children: [{ type: "SolidColor", colorValue: 0xffffffff }] },
                ],
              },
            ],
          },
        ],
        interpolators: [{ id: "ease", x1: 0.2, y1: 0, x2: 0.8, y2: 1 }],
        animations: [
          { name: "First", fps: 30, duration: 10, loop: "loop", tracks: [] },
          {
            name: "Second",
            fps: 60,
            duration: 20,
            loop: "oneShot",
            tracks: [
              { object: "dot", property: "opacity", keys: [{ frame: 0, value: 0, ease: "hold" }, { frame: 5, value: 1 }] },
              { object: "dot-path", property: "width", keys: [{ frame: 0, value: 4, ease: "ease" }, { frame: 20, value: 8 }] },
              { object: "dot", property: "scaleX", keys: [{ frame: 2, value: 1 }] },
            ],
          },
        ],
        stateMachines: [
          {
            name: "Machine",
            layers: [
              {
                name: "Only layer",
                states: [
                  { type: "EntryState", transitions: [{ to: "second" }] },
                  { type: "AnimationState", id: "first", animation: "First" },
                  { type: "AnimationState", id: "second", animation: "Second", transitions: [{ to: "first" }] },
                  { type: "AnyState" },
                  { type: "ExitState" },
                ],
              },
            ],
          },
        ],
      },
    ],
  };
}

const byType = (objects, type) => objects.filter((object) => object.type === type);
const key = (type, property) => TYPES[type].properties[property][0];

test("varUint writes seven bits a byte, low bits first", () => {
  const cases = [
    [0, [0x00]],
    [1, [0x01]],
    [127, [0x7f]],
    [128, [0x80, 0x01]],
    [138, [0x8a, 0x01]],
    [300, [0xac, 0x02]],
    [16384, [0x80, 0x80, 0x01]],
    [2 ** 32, [0x80, 0x80, 0x80, 0x80, 0x10]],
  ];
  for (const [value, bytes] of cases) {
    const writer = new BinaryWriter();
    writer.varUint(value);
    assert.deepEqual([...writer.toBuffer()], bytes, `varUint(${value})`);
  }
  for (const bad of [-1, 1.5, NaN]) assert.throws(() => new BinaryWriter().varUint(bad), /unsigned integer/);
});

test("the header carries the fingerprint, major version 7, the minor version and the file id", () => {
  const bytes = encodeRiv(sampleDescription());
  assert.equal(bytes.toString("latin1", 0, 4), "RIVE");
  const file = readRiv(bytes);
  assert.deepEqual([file.fingerprint, file.major, file.minor, file.fileId], ["RIVE", 7, 2, 300]);
});

test("the table of contents lists every property written, with the schema's field type", () => {
  const file = readRiv(encodeRiv(sampleDescription()));
  const written = new Set(file.objects.flatMap((object) => Object.keys(object.properties).map(Number)));
  assert.deepEqual(new Set(file.fieldTypes.keys()), written);
  // More than four keys, so the types span several packed words; every one must decode to its schema type.
  assert.ok(file.fieldTypes.size > 8);
  for (const object of file.objects) {
    const properties = Object.values(TYPES[object.type].properties);
    for (const propertyKey of Object.keys(object.properties).map(Number)) {
      const [, fieldType] = properties.find(([k]) => k === propertyKey);
      assert.equal(file.fieldTypes.get(propertyKey), FIELD_TYPE_IDS[fieldType], `${object.type} key ${propertyKey}`);
    }
  }
});

test("objects follow the format's order and values survive the round trip", () => {
  const file = readRiv(encodeRiv(sampleDescription()));
  assert.deepEqual(
    file.objects.map((object) => object.type),
    [
      "Backboard", "Artboard",
      "Node", "Shape", "Ellipse", "Fill", "SolidColor", "Shape", "Rectangle", "Stroke", "SolidColor",
      "CubicEaseInterpolator",
      "LinearAnimation",
      "LinearAnimation", "KeyedObject", "KeyedProperty", "KeyFrameDouble", "KeyFrameDouble",
      "KeyedProperty", "KeyFrameDouble",
      "KeyedObject", "KeyedProperty", "KeyFrameDouble", "KeyFrameDouble",
      "StateMachine", "StateMachineLayer",
      "EntryState", "StateTransition", "AnimationState", "AnimationState", "StateTransition", "AnyState", "ExitState",
    ],
  );
  const [artboard] = byType(file.objects, "Artboard");
  assert.equal(artboard.properties[key("Artboard", "name")], "Bühne ♪", "lengths count UTF-8 bytes");
  assert.equal(artboard.properties[key("Artboard", "width")], 64);
  const colours = byType(file.objects, "SolidColor").map((object) => object.properties[key("SolidColor", "colorValue")]);
  assert.deepEqual(colours, [0x80ff0000, 0xffffffff]);
  const [rectangle] = byType(file.objects, "Rectangle");
  assert.equal(rectangle.properties[key("Rectangle", "linkCornerRadius")], 1);
  const [, second] = byType(file.objects, "LinearAnimation");
  assert.deepEqual(
    [second.properties[key("LinearAnimation", "name")], second.properties[key("LinearAnimation", "loop")]],
    ["Second", 0],
  );
});

test("names become indices: parents, keyed objects, interpolators, animations and states", () => {
  const file = readRiv(encodeRiv(sampleDescription()));
  // Components count from the artboard (0) in stream order.
  const components = file.objects.slice(1, 11);
  const parents = components.slice(1).map((object) => object.properties[key("Node", "parentId")]);
  // Node(1) -> 0; Shape(2) -> 1; Ellipse, Fill -> 2; SolidColor -> Fill(4); Shape(6) -> 1; Rectangle, Stroke -> 6; SolidColor -> Stroke(8).
  assert.deepEqual(parents, [0, 1, 2, 2, 4, 1, 6, 6, 8]);
  // The interpolator follows the ten components in the same index space.
  const keyed = byType(file.objects, "KeyedObject").map((object) => object.properties[key("KeyedObject", "objectId")]);
  assert.deepEqual(keyed, [2, 3]);
  const frames = byType(file.objects, "KeyFrameDouble");
  const interpolated = frames.filter((frame) => frame.properties[key("KeyFrameDouble", "interpolationType")] === 2);
  assert.equal(interpolated.length, 1);
  assert.equal(interpolated[0].properties[key("KeyFrameDouble", "interpolatorId")], 10);
  const kinds = frames.map((frame) => frame.properties[key("KeyFrameDouble", "interpolationType")]);
  assert.deepEqual(kinds, [0, 1, 1, 2, 1]);
  // Animations count per artboard; states count per layer without their transitions.
  const animationIds = byType(file.objects, "AnimationState").map((s) => s.properties[key("AnimationState", "animationId")]);
  assert.deepEqual(animationIds, [0, 1]);
  const targets = byType(file.objects, "StateTransition").map((t) => t.properties[key("StateTransition", "stateToId")]);
  assert.deepEqual(targets, [2, 1]);
});

test("a description the format cannot express is refused with the reason", () => {
  const cases = [
    ["an unknown property", (d) => (d.artboards[0].children[0].colour = 1), /Node has no property colour/],
    ["a type that is no component", (d) => (d.artboards[0].children[0].type = "Artboard"), /cannot be placed/],
    ["a track of a non-numeric property", (d) => (d.artboards[0].animations[1].tracks[0].property = "name"), /no animatable number property name/],
    ["a track of an unknown object", (d) => (d.artboards[0].animations[1].tracks[0].object = "ghost"), /unknown component "ghost"/],
    ["an unknown interpolator", (d) => (d.artboards[0].animations[1].tracks[1].keys[0].ease = "bounce"), /unknown interpolator "bounce"/],
    ["keyframes out of order", (d) => (d.artboards[0].animations[1].tracks[0].keys[1].frame = 0), /must rise/],
    ["a keyframe past the end", (d) => (d.artboards[0].animations[1].tracks[0].keys[1].frame = 21), /must rise/],
    ["an unknown loop", (d) => (d.artboards[0].animations[0].loop = "forever"), /unknown loop "forever"/],
    ["a state of an unknown animation", (d) => (d.artboards[0].stateMachines[0].layers[0].states[1].animation = "Third"), /unknown animation "Third"/],
    ["a transition to an unknown state", (d) => (d.artboards[0].stateMachines[0].layers[0].states[0].transitions[0].to = "x"), /unknown state "x"/],
    ["a layer without its exit state", (d) => d.artboards[0].stateMachines[0].layers[0].states.pop(), /exactly one ExitState/],
    ["a component id used twice", (d) => (d.artboards[0].children[0].id = "dot"), /component "dot" is defined twice/],
    ["a colour wider than 32 bits", (d) => (d.artboards[0].children[0].children[0].children[1].children[0].colorValue = 2 ** 32), /32-bit ARGB/],
    ["a number that is not finite", (d) => (d.artboards[0].width = Infinity), /not a finite number/],
  ];
  for (const [what, change, message] of cases) {
    const description = sampleDescription();
    change(description);
    assert.throws(() => encodeRiv(description), message, what);
  }
});

test("the same description always gives the same bytes", () => {
  assert.deepEqual(encodeRiv(sampleDescription()), encodeRiv(sampleDescription()));
});
