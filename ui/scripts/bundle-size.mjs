// Reports every file of a built page with its Brotli-compressed size and
// fails when all of them together exceed the budget. The shell stores the
// assets Brotli-compressed, so this is what the page costs the binary.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, relative } from 'node:path';
import { brotliCompressSync, constants } from 'node:zlib';

export const budgetBytes = 1_200_000;

export function brotliSize(bytes) {
  return brotliCompressSync(bytes, {
    params: {
      [constants.BROTLI_PARAM_QUALITY]: constants.BROTLI_MAX_QUALITY,
      [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length,
    },
  }).length;
}

function* filesUnder(dir) {
  for (const name of readdirSync(dir).sort()) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) {
      yield* filesUnder(path);
    } else {
      yield path;
    }
  }
}

export function measure(dir) {
  const files = [...filesUnder(dir)].map((path) => {
    const bytes = readFileSync(path);
    return { path: relative(dir, path), raw: bytes.length, brotli: brotliSize(bytes) };
  });
  const total = files.reduce((sum, file) => sum + file.brotli, 0);
  return { files, total };
}

function kb(bytes) {
  return `${(bytes / 1000).toFixed(1)} kB`;
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const dir = process.argv[2] ?? 'dist';
  const { files, total } = measure(dir);
  if (files.length === 0) {
    console.error(`No files under ${dir}; build the page first.`);
    process.exit(1);
  }
  for (const file of [...files].sort((a, b) => b.brotli - a.brotli)) {
    console.log(`${kb(file.brotli).padStart(10)}  (${kb(file.raw).padStart(10)} raw)  ${file.path}`);
  }
  const verdict = total <= budgetBytes ? 'within' : 'OVER';
  console.log(`Total Brotli size: ${kb(total)} of ${kb(budgetBytes)}, ${verdict} budget (${files.length} files)`);
  process.exit(total <= budgetBytes ? 0 : 1);
}
