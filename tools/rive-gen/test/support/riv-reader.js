// Reads an animation file back into plain objects, trusting only the file's
// own table of contents for field types, so that checks see what a runtime
// would see.

import { TYPES } from "../../src/riv/schema.js";

const TYPE_NAMES = new Map(Object.entries(TYPES).map(([name, type]) => [type.key, name]));

class Reader {
  constructor(bytes) {
    this.bytes = Buffer.from(bytes);
    this.offset = 0;
  }

  get done() {
    return this.offset >= this.bytes.length;
  }

  byte() {
    if (this.done) throw new Error(`read past the end at ${this.offset}`);
    return this.bytes[this.offset++];
  }

  varUint() {
    let value = 0;
    let scale = 1;
    for (;;) {
      const byte = this.byte();
      value += (byte & 0x7f) * scale;
      if (!(byte & 0x80)) return value;
      scale *= 128;
    }
  }

  uint32() {
    const value = this.bytes.readUInt32LE(this.offset);
    this.offset += 4;
    return value;
  }

  float32() {
    const value = this.bytes.readFloatLE(this.offset);
    this.offset += 4;
    return value;
  }

  string() {
    const length = this.varUint();
    const value = this.bytes.toString("utf8", this.offset, this.offset + length);
    this.offset += length;
    return value;
  }
}

/**
 * Returns { fingerprint, major, minor, fileId, fieldTypes: Map(key -> type id),
 * objects: [{ type, typeKey, properties: { key: value } }] }.
 */
export function readRiv(bytes) {
  const reader = new Reader(bytes);
  const fingerprint = String.fromCharCode(reader.byte(), reader.byte(), reader.byte(), reader.byte());
  const major = reader.varUint();
  const minor = reader.varUint();
  const fileId = reader.varUint();
  const keys = [];
  for (let key = reader.varUint(); key !== 0; key = reader.varUint()) keys.push(key);
  const fieldTypes = new Map();
  let packed = 0;
  keys.forEach((key, i) => {
    if (i % 4 === 0) packed = reader.uint32();
    fieldTypes.set(key, (packed >> (2 * (i % 4))) & 3);
  });
  const objects = [];
  while (!reader.done) {
    const typeKey = reader.varUint();
    const properties = {};
    for (let key = reader.varUint(); key !== 0; key = reader.varUint()) {
      if (!fieldTypes.has(key)) throw new Error(`property ${key} is missing from the table of contents`);
      const fieldType = fieldTypes.get(key);
      // Booleans share the integer field type; a single byte of 0 or 1 reads the same either way.
      if (fieldType === 0) properties[key] = reader.varUint();
      else if (fieldType === 1) properties[key] = reader.string();
      else if (fieldType === 2) properties[key] = reader.float32();
      else properties[key] = reader.uint32();
    }
    objects.push({ type: TYPE_NAMES.get(typeKey) ?? `#${typeKey}`, typeKey, properties });
  }
  return { fingerprint, major, minor, fileId, fieldTypes, objects };
}
