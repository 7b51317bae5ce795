// What the vendor serves, read with nothing of the app's own reader, to
// compare an installation with.
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import zlib from 'node:zlib';
import { filesUnder } from './harness.mjs';

// The files of a small Zip archive (no Zip64, stored or Deflate entries),
// read with nothing of the app's own reader: name -> content.
export function unzip(archive) {
  let end = archive.length - 22;
  while (end >= 0 && archive.readUInt32LE(end) !== 0x06054b50) end--;
  assert.ok(end >= 0, 'the served archive has an end of central directory');
  const count = archive.readUInt16LE(end + 10);
  let at = archive.readUInt32LE(end + 16);
  const files = new Map();
  for (let i = 0; i < count; i++) {
    assert.equal(archive.readUInt32LE(at), 0x02014b50, 'a central directory entry');
    const method = archive.readUInt16LE(at + 10);
    const packedSize = archive.readUInt32LE(at + 20);
    const nameLength = archive.readUInt16LE(at + 28);
    const extraLength = archive.readUInt16LE(at + 30);
    const commentLength = archive.readUInt16LE(at + 32);
    const local = archive.readUInt32LE(at + 42);
    const name = archive.toString('utf8', at + 46, at + 46 + nameLength);
    at += 46 + nameLength + extraLength + commentLength;
    if (name.endsWith('/')) continue;
    const data = local + 30 + archive.readUInt16LE(local + 26) + archive.readUInt16LE(local + 28);
    const packed = archive.subarray(data, data + packedSize);
    assert.ok(method === 0 || method === 8, `${name}: stored or Deflate`);
    files.set(name, method === 8 ? zlib.inflateRawSync(packed) : Buffer.from(packed));
  }
  return files;
}

// The files of the archive `file` as the simulator serves it on its plain route.
export async function servedFiles(simUrl, file) {
  const response = await fetch(`${simUrl}/archives/${file}`);
  assert.equal(response.status, 200, `the simulator serves ${file}`);
  const served = unzip(Buffer.from(await response.arrayBuffer()));
  assert.ok(served.size > 0);
  return served;
}

// `folder` holds exactly the served files, each with the served bytes.
export async function assertInstalledAsServed(folder, served) {
  assert.deepEqual(await filesUnder(folder), [...served.keys()].sort());
  for (const [name, content] of served) {
    const installed = await fs.readFile(path.join(folder, name));
    assert.ok(installed.equals(content), `${name} holds the served bytes`);
  }
}
