// The object types and properties of the animation format that our files use.
//
// Each type lists every property it may carry, inherited ones included, as
// [property key, field type]. Only properties the runtime reads are listed:
// editor-only properties must never reach a runtime file.

/** Field types as the property table of contents numbers them. */
export const FIELD_TYPE_IDS = Object.freeze({ uint: 0, bool: 0, string: 1, double: 2, color: 3 });

const component = { name: [4, "string"], parentId: [5, "uint"] };
const worldTransform = { ...component, opacity: [18, "double"] };
const transform = { ...worldTransform, rotation: [15, "double"], scaleX: [16, "double"], scaleY: [17, "double"] };
const node = { ...transform, x: [13, "double"], y: [14, "double"] };
const parametricPath = {
  ...node,
  width: [20, "double"],
  height: [21, "double"],
  originX: [123, "double"],
  originY: [124, "double"],
};
const shapePaint = { ...component, isVisible: [41, "bool"] };
const cubicInterpolator = { x1: [63, "double"], y1: [64, "double"], x2: [65, "double"], y2: [66, "double"] };
const stateMachineComponent = { name: [138, "string"] };

export const TYPES = Object.freeze({
  Backboard: { key: 23, properties: {} },
  Artboard: {
    key: 1,
    properties: {
      ...worldTransform,
      width: [7, "double"],
      height: [8, "double"],
      x: [9, "double"],
      y: [10, "double"],
      originX: [11, "double"],
      originY: [12, "double"],
    },
  },
  Node: { key: 2, properties: node },
  Shape: { key: 3, properties: node },
  Ellipse: { key: 4, properties: parametricPath },
  Rectangle: {
    key: 7,
    properties: {
      ...parametricPath,
      cornerRadiusTL: [31, "double"],
      cornerRadiusTR: [161, "double"],
      cornerRadiusBL: [162, "double"],
      cornerRadiusBR: [163, "double"],
      linkCornerRadius: [164, "bool"],
    },
  },
  Fill: { key: 20, properties: { ...shapePaint, fillRule: [40, "uint"] } },
  Stroke: {
    key: 24,
    properties: {
      ...shapePaint,
      thickness: [47, "double"],
      cap: [48, "uint"],
      join: [49, "uint"],
      transformAffectsStroke: [50, "bool"],
    },
  },
  SolidColor: { key: 18, properties: { ...component, colorValue: [37, "color"] } },
  CubicEaseInterpolator: { key: 28, properties: cubicInterpolator },
  LinearAnimation: {
    key: 31,
    properties: {
      name: [55, "string"],
      fps: [56, "uint"],
      duration: [57, "uint"],
      speed: [58, "double"],
      loop: [59, "uint"],
    },
  },
  KeyedObject: { key: 25, properties: { objectId: [51, "uint"] } },
  KeyedProperty: { key: 26, properties: { propertyKey: [53, "uint"] } },
  KeyFrameDouble: {
    key: 30,
    properties: {
      frame: [67, "uint"],
      interpolationType: [68, "uint"],
      interpolatorId: [69, "uint"],
      value: [70, "double"],
    },
  },
  StateMachine: { key: 53, properties: { name: [55, "string"] } },
  StateMachineLayer: { key: 57, properties: stateMachineComponent },
  AnyState: { key: 62, properties: {} },
  EntryState: { key: 63, properties: {} },
  ExitState: { key: 64, properties: {} },
  AnimationState: { key: 61, properties: { animationId: [149, "uint"] } },
  StateTransition: {
    key: 65,
    properties: { stateToId: [151, "uint"], flags: [152, "uint"], duration: [158, "uint"] },
  },
});

/** How a linear animation ends: stop on its last frame, start over, or run back and forth. */
export const LOOP = Object.freeze({ oneShot: 0, loop: 1, pingPong: 2 });

/** How a keyframe moves to the next one. */
export const INTERPOLATION = Object.freeze({ hold: 0, linear: 1, cubic: 2 });

/** Component types whose instances take part in the artboard's component index space. */
export const COMPONENT_TYPES = Object.freeze(["Node", "Shape", "Ellipse", "Rectangle", "Fill", "Stroke", "SolidColor"]);

/** Layer state types; their order in a layer numbers them for transitions. */
export const STATE_TYPES = Object.freeze(["AnyState", "EntryState", "ExitState", "AnimationState"]);
