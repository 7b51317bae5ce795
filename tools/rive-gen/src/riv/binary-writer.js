// Byte-level writing of the animation file's primitive values.

export class BinaryWriter {
  constructor() {
    this.chunks = [];
  }

  bytes(data) {
    this.chunks.push(Buffer.from(data));
  }

  /** Unsigned LEB128: seven bits a byte, low bits first, high bit set while more follow. */
  varUint(value) {
    if (!Number.isSafeInteger(value) || value < 0) throw new Error(`not an unsigned integer: ${value}`);
    const out = [];
    let rest = value;
    do {
      let byte = rest % 128;
      rest = Math.floor(rest / 128);
      if (rest > 0) byte |= 0x80;
      out.push(byte);
    } while (rest > 0);
    this.bytes(out);
  }

  uint32(value) {
    const buffer = Buffer.alloc(4);
    buffer.writeUInt32LE(value >>> 0, 0);
    this.chunks.push(buffer);
  }

  float32(value) {
    if (!Number.isFinite(value)) throw new Error(`not a finite number: ${value}`);
    const buffer = Buffer.alloc(4);
    buffer.writeFloatLE(value, 0);
    this.chunks.push(buffer);
  }

  /** A length-prefixed UTF-8 string. */
  string(value) {
    const encoded = Buffer.from(String(value), "utf8");
    this.varUint(encoded.length);
    this.chunks.push(encoded);
  }

  toBuffer() {
    return Buffer.concat(this.chunks);
  }
}
