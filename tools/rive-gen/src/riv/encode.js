// Turns a readable description of an animation file into its bytes.
//
// The description names things (components by `id`, animations by name,
// states by `id`); the file refers to them by position in their index space,
// so this is where names become numbers:
// - components count from their artboard (0) in stream order, paints and
//   colours included, and cubic interpolators join the same space after them;
// - animations count per artboard;
// - states count per layer, transitions not included.

import { BinaryWriter } from "./binary-writer.js";
import { COMPONENT_TYPES, FIELD_TYPE_IDS, INTERPOLATION, LOOP, STATE_TYPES, TYPES } from "./schema.js";

/** The only major version the runtime reads. */
export const MAJOR_VERSION = 7;

const DESCRIPTION_ONLY = new Set(["type", "id", "children", "transitions", "animation"]);

class ObjectStream {
  constructor() {
    this.objects = [];
  }

  /** Queues one object; properties left undefined keep the runtime's default. */
  add(typeName, properties) {
    const type = TYPES[typeName];
    if (!type) throw new Error(`unknown object type ${typeName}`);
    const fields = [];
    for (const [name, value] of Object.entries(properties)) {
      if (value === undefined || DESCRIPTION_ONLY.has(name)) continue;
      const property = type.properties[name];
      if (!property) throw new Error(`${typeName} has no property ${name}`);
      fields.push({ key: property[0], fieldType: property[1], value, where: `${typeName}.${name}` });
    }
    this.objects.push({ typeKey: type.key, fields });
  }

  /** The table of contents: every property key used, then its field type at two bits each. */
  writeTableOfContents(writer) {
    const fieldTypes = new Map();
    for (const { fields } of this.objects) {
      for (const { key, fieldType, where } of fields) {
        const id = FIELD_TYPE_IDS[fieldType];
        if (fieldTypes.has(key) && fieldTypes.get(key) !== id) {
          throw new Error(`property key ${key} (${where}) is used with two field types`);
        }
        fieldTypes.set(key, id);
      }
    }
    const keys = [...fieldTypes.keys()];
    for (const key of keys) writer.varUint(key);
    writer.varUint(0);
    // Four field types share one little-endian uint32, in its low byte, first key lowest.
    for (let i = 0; i < keys.length; i += 4) {
      let packed = 0;
      for (let j = 0; j < 4 && i + j < keys.length; j++) packed |= fieldTypes.get(keys[i + j]) << (2 * j);
      writer.uint32(packed);
    }
  }

  writeObjects(writer) {
    for (const { typeKey, fields } of this.objects) {
      writer.varUint(typeKey);
      for (const { key, fieldType, value, where } of fields) {
        writer.varUint(key);
        writeValue(writer, fieldType, value, where);
      }
      writer.varUint(0);
    }
  }
}

function writeValue(writer, fieldType, value, where) {
  switch (fieldType) {
    case "uint":
      writer.varUint(value);
      return;
    case "bool":
      if (typeof value !== "boolean") throw new Error(`${where} must be true or false`);
      writer.bytes([value ? 1 : 0]);
      return;
    case "string":
      if (typeof value !== "string") throw new Error(`${where} must be a string`);
      writer.string(value);
      return;
    case "double":
      writer.float32(value);
      return;
    case "color":
      if (!Number.isInteger(value) || value < 0 || value > 0xffffffff) {
        throw new Error(`${where} must be a 32-bit ARGB colour`);
      }
      writer.uint32(value);
      return;
    default:
      throw new Error(`${where} has an unknown field type ${fieldType}`);
  }
}

function lookUp(table, id, what) {
  if (!table.has(id)) throw new Error(`unknown ${what} "${id}"`);
  return table.get(id);
}

function remember(table, id, value, what) {
  if (id === undefined) return;
  if (table.has(id)) throw new Error(`${what} "${id}" is defined twice`);
  table.set(id, value);
}

function addComponents(stream, children, parentIndex, components) {
  for (const child of children ?? []) {
    if (!COMPONENT_TYPES.includes(child.type)) throw new Error(`${child.type} cannot be placed on an artboard`);
    const index = components.count++;
    remember(components.ids, child.id, { index, type: child.type }, "component");
    stream.add(child.type, { ...child, parentId: parentIndex });
    addComponents(stream, child.children, index, components);
  }
}

function addAnimation(stream, animation, components, interpolators) {
  const { name, fps, duration, speed } = animation;
  const loop = animation.loop === undefined ? undefined : LOOP[animation.loop];
  if (animation.loop !== undefined && loop === undefined) throw new Error(`unknown loop "${animation.loop}"`);
  stream.add("LinearAnimation", { name, fps, duration, speed, loop });

  // The format nests keyframes under one entry per animated object, then one per property.
  const byObject = new Map();
  for (const track of animation.tracks ?? []) {
    if (!byObject.has(track.object)) byObject.set(track.object, []);
    byObject.get(track.object).push(track);
  }
  for (const [objectId, tracks] of byObject) {
    const target = lookUp(components.ids, objectId, "component");
    stream.add("KeyedObject", { objectId: target.index });
    for (const track of tracks) {
      const property = TYPES[target.type].properties[track.property];
      if (!property || property[1] !== "double") {
        throw new Error(`${target.type} "${objectId}" has no animatable number property ${track.property}`);
      }
      stream.add("KeyedProperty", { propertyKey: property[0] });
      let previous = -1;
      for (const key of track.keys) {
        if (!(key.frame > previous) || key.frame > duration) {
          throw new Error(`keyframes of ${objectId}.${track.property} must rise within the animation's duration`);
        }
        previous = key.frame;
        const interpolation = key.ease === undefined ? "linear" : key.ease === "hold" ? "hold" : "cubic";
        stream.add("KeyFrameDouble", {
          frame: key.frame,
          value: key.value,
          interpolationType: INTERPOLATION[interpolation],
          interpolatorId: interpolation === "cubic" ? lookUp(interpolators, key.ease, "interpolator") : undefined,
        });
      }
    }
  }
}

function addStateMachine(stream, machine, animations) {
  stream.add("StateMachine", { name: machine.name });
  for (const layer of machine.layers) {
    stream.add("StateMachineLayer", { name: layer.name });
    const stateIndex = new Map();
    layer.states.forEach((state, index) => remember(stateIndex, state.id, index, "state"));
    for (const kind of ["AnyState", "EntryState", "ExitState"]) {
      if (layer.states.filter((state) => state.type === kind).length !== 1) {
        throw new Error(`layer "${layer.name}" needs exactly one ${kind}`);
      }
    }
    for (const state of layer.states) {
      if (!STATE_TYPES.includes(state.type)) throw new Error(`unknown state type ${state.type}`);
      const animationId =
        state.type === "AnimationState" ? lookUp(animations, state.animation, "animation") : undefined;
      stream.add(state.type, { animationId });
      // A transition belongs to the state written just before it.
      for (const transition of state.transitions ?? []) {
        stream.add("StateTransition", {
          stateToId: lookUp(stateIndex, transition.to, "state"),
          flags: transition.flags,
          duration: transition.duration,
        });
      }
    }
  }
}

/** Encodes a description ({ fileId, minorVersion, artboards: [...] }) as an animation file. */
export function encodeRiv(description) {
  const stream = new ObjectStream();
  stream.add("Backboard", {});
  for (const artboard of description.artboards) {
    const { name, width, height, originX, originY } = artboard;
    stream.add("Artboard", { name, width, height, originX, originY });

    const components = { count: 1, ids: new Map() };
    addComponents(stream, artboard.children, 0, components);

    const interpolators = new Map();
    for (const interpolator of artboard.interpolators ?? []) {
      remember(interpolators, interpolator.id, components.count++, "interpolator");
      stream.add("CubicEaseInterpolator", interpolator);
    }

    const animations = new Map();
    for (const animation of artboard.animations ?? []) {
      remember(animations, animation.name, animations.size, "animation");
      addAnimation(stream, animation, components, interpolators);
    }
    for (const machine of artboard.stateMachines ?? []) addStateMachine(stream, machine, animations);
  }

  const writer = new BinaryWriter();
  writer.bytes(Buffer.from("RIVE", "latin1"));
  writer.varUint(MAJOR_VERSION);
  writer.varUint(description.minorVersion ?? 0);
  writer.varUint(description.fileId ?? 0);
  stream.writeTableOfContents(writer);
  stream.writeObjects(writer);
  return writer.toBuffer();
}
